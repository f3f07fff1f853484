#pragma once

// Shared setup of the index provider tests: a private cache folder, a catalogue
// store and registry of their own, virtual time, and small playlists.

#include "playlist/parser/section_parser.h"
#include "catalog/active_sources_registry.h"
#include "catalog/library_mirror_store.h"
#include "catalog/catalog_entry_store.h"
#include "playlist/index/lazy_section_cache.h"
#include "platform/async/clock.h"
#include "playlist/index/lazy_playlist_index.h"
#include "support/log_capture.h"
#include "support/qt_printing.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <memory>

namespace tesk::testing {

inline constexpr ContentSection kMovies = ContentSection::movies;
inline constexpr ContentSection kSeries = ContentSection::series;

// Every field of the entries, for comparing two readings of the same playlist.
inline QStringList describe(const M3UEntryList &entries)
{
    QStringList out;
    for (const M3UEntry &e : entries)
        out << QStringList{e.id, e.name, e.logo, e.group, e.url, contentSectionName(e.section),
                           e.seriesTitle.value_or(QStringLiteral("<none>")),
                           e.season ? QString::number(*e.season) : QStringLiteral("<none>"),
                           e.episode ? QString::number(*e.episode) : QStringLiteral("<none>"),
                           e.episodeTitle.value_or(QStringLiteral("<none>")),
                           e.year ? QString::number(*e.year) : QStringLiteral("<none>"), QString::number(e.index),
                           e.subtitle}
                   .join(u'|');
    return out;
}

// The content hash computed independently of the code under test.
inline QString sha1Of(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// One "#EXTINF" line with the usual attribute order, and its address.
inline QString m3uEntry(const QString &group, const QString &name, const QString &url,
                        const QString &extraAttributes = QString())
{
    const QString id = QString::number(qHash(name) % 100000);
    return QStringLiteral("#EXTINF:-1 tvg-id=\"") + id + QStringLiteral("\" tvg-name=\"") + name
        + QStringLiteral("\" tvg-logo=\"http://img/") + id
        + QStringLiteral(".png\" group-title=\"") + group + u'"' + extraAttributes + u',' + name + u'\n' + url
        + u'\n';
}

// Live channels, films, series episodes and radio, with non-ASCII titles.
inline QString samplePlaylist()
{
    QString body = QStringLiteral("#EXTM3U url-tvg=\"http://epg/x.xml\"\n");
    body += m3uEntry(QStringLiteral("Noticias"), QStringLiteral("Canal Uno HD"), QStringLiteral("http://srv/u/p/1"));
    body += m3uEntry(QStringLiteral("ESTRENOS 2024"), QStringLiteral("Película Ñandú (2024)"),
                     QStringLiteral("http://srv/movie/u/p/10.mkv"));
    body += QStringLiteral("#EXTVLCOPT:sub-file=http://srv/subs/10.srt\n");
    body += m3uEntry(QStringLiteral("SERIES NETFLIX"), QStringLiteral("Casa 😀 S01E01"),
                     QStringLiteral("http://srv/series/u/p/20.mkv"));
    body += m3uEntry(QStringLiteral("SERIES NETFLIX"), QStringLiteral("Casa 😀 S01E02"),
                     QStringLiteral("http://srv/series/u/p/21.mkv"));
    body += m3uEntry(QStringLiteral("ACCION (CAST)"), QStringLiteral("Zeta (1999)"),
                     QStringLiteral("http://srv/movie/u/p/11.mkv"));
    body += m3uEntry(QStringLiteral("Radio FM"), QStringLiteral("Radio Sol"), QStringLiteral("http://srv/r/1"));
    body += m3uEntry(QStringLiteral("Noticias"), QStringLiteral("Canal Dos"), QStringLiteral("http://srv/u/p/2"));
    return body;
}

// The content hash of samplePlaylist(), as the index records it.
inline QString hashOfSample()
{
    return sha1Of(samplePlaylist());
}

class IndexProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        cacheDir = root.path() + QStringLiteral("/cache");
        LazySectionCache::setDirectory(cacheDir);
        sql = std::make_unique<CatalogEntryStore>(root.path() + QStringLiteral("/db"));
        mirror = std::make_unique<LibraryMirrorStore>(root.path() + QStringLiteral("/db"));
        provider = makeProvider();
        LogCapture::clear();
    }
    void TearDown() override
    {
        // Background writes of this test must not land in the next test's folder, and
        // a films write goes on in the store after the provider has gone.
        if (provider) {
            drive(provider->waitForFilmWrites());
            settle();
        }
        provider.reset();
        LazySectionCache::setDirectory(QString());
    }

    std::unique_ptr<LazyPlaylistIndex> makeProvider()
    {
        return std::make_unique<LazyPlaylistIndex>(
            LazyPlaylistIndex::Services{sql.get(), &registry, mirror.get()});
    }

    // Runs `task` to its end while virtual time moves on in steps of `stepMs`.
    template <typename T>
    T drive(QCoro::Task<T> task, qint64 stepMs = 10)
    {
        driveUntil([&] { return task.isReady(); }, stepMs);
        return wait(std::move(task));
    }
    // Runs the event loop and virtual time until `done`. The background writes behind
    // it take their real time on the store's thread (half a minute for a large list
    // under the sanitizers), so it has no real-time bound of its own: a write that
    // never ends is ended by ctest's limit.
    bool driveUntil(const std::function<bool()> &done, qint64 stepMs = 10)
    {
        return pumpUntil(
                [&] {
                    clock->advance(stepMs);
                    return done();
                },
                std::numeric_limits<int>::max());
    }
    // Waits until the films of `hash` are in the catalogue store (written 5 s after
    // the movies section loads, in batches with pauses).
    bool filmsIndexed(const QString &hash)
    {
        return driveUntil([&] { return wait(sql->hasSection(hash, ContentSection::movies)); }, 100);
    }
    // Lets queued background writes end (their pauses run on virtual time).
    void settle(LazyPlaylistIndex &p) { drive(p.waitForBackgroundWrites()); }
    void settle() { settle(*provider); }

    QStringList cacheFiles() const
    {
        QStringList names = QDir(cacheDir).entryList(QDir::Files);
        names.sort();
        return names;
    }
    QByteArray readCacheFile(const QString &name) const
    {
        QFile file(cacheDir + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QStringList perfContaining(const QString &needle) const
    {
        QStringList found;
        for (const QString &text : LogCapture::perfTexts())
            if (text.contains(needle))
                found << text;
        return found;
    }
    int movieRows(const QString &hash)
    {
        return int(wait(sql->pageAll({hash}, {})).size());
    }

    QTemporaryDir root;
    QString cacheDir;
    ScopedManualClock clock;
    std::unique_ptr<CatalogEntryStore> sql;
    std::unique_ptr<LibraryMirrorStore> mirror;
    ActiveSourcesRegistry registry;
    std::unique_ptr<LazyPlaylistIndex> provider;
};

} // namespace tesk::testing
