#pragma once

// Shared by the source adapter tests: the hand-written golden libraries of
// tests/fixtures/sources, compared as JSON values, a stand-in for the free catalogue
// the M3U adapter appends, and snapshots of the playlist index it reads.

#include "content/models/content_library.h"
#include "content/sources/free_catalog_appender.h"
#include "content/sources/index_hand_off.h"
#include "support/loopback_server.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>

namespace tesk::testing {

// Runs the event loop until `done` (real time, at most 20 s).
inline bool pumpUntilTrue(const std::function<bool()> &done, int timeoutMs = 20000)
{
    return pumpUntil(done, timeoutMs);
}

inline QByteArray sourceFixture(const QString &name)
{
    QFile file(QStringLiteral(TESK_TEST_FIXTURES "/sources/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing fixture>");
}

// A golden library with "{server}" standing for the loopback server's base address.
// Plain (unordered) JSON: key order is not part of the stored form's meaning.
inline nlohmann::json goldenLibrary(const QString &name, const QString &server = QString())
{
    QByteArray text = sourceFixture(name);
    text.replace("{server}", server.toUtf8());
    return nlohmann::json::parse(text.constData(), nullptr, false);
}

inline nlohmann::json libraryValue(const ContentLibrary &library)
{
    return nlohmann::json::parse(library.toJson().dump());
}

// A free catalogue that adds nothing.
class NoFreeCatalog final : public FreeCatalogAppender {
public:
    bool isFreeCatalogUrl(const QString &) const override { return false; }
    QCoro::Task<std::optional<QString>> bundledM3u() const override { co_return std::nullopt; }
    QCoro::Task<QString> appendFreeCatalog(QString body, QString) const override { co_return body; }
    QCoro::Task<QByteArray> appendFreeCatalogUtf8(QByteArray body, QString) const override
    {
        co_return body;
    }
};

// An index snapshot of a ready manifest with live entries.
inline PlaylistIndexSnapshot readyIndex(qint64 liveEntries, const QString &activeSourceId = QString())
{
    PlaylistIndexSnapshot snapshot;
    snapshot.ready = true;
    snapshot.manifestTotal = liveEntries;
    snapshot.loadedCount = liveEntries;
    snapshot.sectionCounts.insert(ContentSection::live, liveEntries);
    snapshot.activeSourceId = activeSourceId;
    return snapshot;
}

inline QByteArray fixtureMember(const nlohmann::json &fixture, const std::string &key)
{
    return QByteArray::fromStdString(fixture.at(key).dump());
}

// An Emby or Jellyfin server with the listings of media_server.json; a sign-in gets `token`.
inline void serveMediaServer(LoopbackServer &server, const QByteArray &token)
{
    const nlohmann::json fixture = nlohmann::json::parse(sourceFixture(QStringLiteral("media_server.json")).constData());
    server.on("POST", QStringLiteral("/Users/AuthenticateByName"),
              Reply::json("{\"AccessToken\":\"" + token + "\",\"User\":{\"Name\":\"u\"}}"));
    server.on("GET", QStringLiteral("/LiveTv/Channels"), Reply::json(fixtureMember(fixture, "channels")));
    const QByteArray movies = fixtureMember(fixture, "movies");
    const QByteArray series = fixtureMember(fixture, "series");
    server.on("GET", QStringLiteral("/Items"), [movies, series](const RecordedRequest &request) {
        return Reply::json(request.queryValue(u"IncludeItemTypes") == QLatin1String("Series") ? series : movies);
    });
}

// A Plex server with the sections of plex_server.json; section "9" fails.
inline void servePlex(LoopbackServer &server)
{
    const nlohmann::json fixture = nlohmann::json::parse(sourceFixture(QStringLiteral("plex_server.json")).constData());
    server.on("GET", QStringLiteral("/library/sections"), Reply::json(fixtureMember(fixture, "sections")));
    server.on("GET", QStringLiteral("/library/sections/*"), [fixture](const RecordedRequest &request) {
        // The path as the server decodes it: the section key, then "/all".
        QString key = request.path.mid(QStringLiteral("/library/sections/").size());
        if (!key.endsWith(QLatin1String("/all")))
            return Reply::statusOnly(404);
        key.chop(4);
        const std::string name = key.toStdString();
        return fixture.contains(name) ? Reply::json(fixtureMember(fixture, name)) : Reply::statusOnly(500);
    });
}

inline void serveHdhomerun(LoopbackServer &server)
{
    server.on("GET", QStringLiteral("/lineup.json"), Reply::json(sourceFixture(QStringLiteral("hdhomerun_lineup.json"))));
}

} // namespace tesk::testing
