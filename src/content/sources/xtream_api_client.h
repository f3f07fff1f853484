#pragma once

#include "platform/json/json.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace tesk {

// The client of an Xtream Codes panel's player interface: category and stream lists,
// the credential check and the stream addresses. Its three fields are fixed when it is
// built; calls may overlap. Network or format trouble never throws: list reads give
// empty lists and the check gives false.
class XtreamApiClient {
public:
    XtreamApiClient(const QString &serverUrl, QString username, QString password);

    const QString &serverUrl() const { return m_serverUrl; } // normalised
    const QString &username() const { return m_username; }  // as configured
    const QString &password() const { return m_password; }

    QCoro::Task<std::vector<Json>> getLiveCategories() const;
    QCoro::Task<std::vector<Json>> getLiveStreams() const;
    QCoro::Task<std::vector<Json>> getVodCategories() const;
    QCoro::Task<std::vector<Json>> getVodStreams() const;
    // True when the panel answers the live category list with an array (empty included).
    QCoro::Task<bool> pingAuth() const;

    // <server>/live/<user>/<password>/<id>.<extension, "ts" by default>; user name and
    // password each percent-encoded as one path segment, the extension likewise.
    QString liveStreamUrl(qint64 streamId, const std::optional<QString> &extension = std::nullopt) const;
    // <server>/movie/<user>/<password>/<id>.<extension, "mp4" by default>.
    QString movieStreamUrl(qint64 streamId, const std::optional<QString> &extension = std::nullopt) const;

    // The objects of a player-interface action's answer, in answer order; other
    // elements are dropped and a missing or non-array answer gives an empty list.
    static QCoro::Task<std::vector<Json>> fetchAction(QString serverUrl, QString username, QString password,
                                                      QString action);

    // fetchAction's list, and the refusal of an answer that came but could not be read
    // or passed its bounds (a stream list `JsonAnswer::kCatalog`, any other
    // `JsonAnswer::kSmall`), in words. An element that cannot be read (a number no
    // double holds) is dropped, the others kept.
    struct ActionAnswer {
        std::vector<Json> objects;
        std::optional<QString> refusal;
    };
    static QCoro::Task<ActionAnswer> readAction(QString serverUrl, QString username, QString password,
                                                QString action);

private:
    QString streamUrl(const QString &kind, qint64 streamId, const std::optional<QString> &extension,
                      const QString &defaultExtension) const;

    QString m_serverUrl;
    QString m_username;
    QString m_password;
};

} // namespace tesk
