#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tesk {

// The address forms of an Xtream Codes panel: the player interface, the M3U and XMLTV
// exports, and the recognisers that find a panel's guide behind a playlist or stream
// address. Query values are form-encoded, so any character of a user name or password
// survives the trip. Static, never fails.
class XtreamUrlBuilder {
public:
    // Trimmed, every trailing "/" removed.
    static QString normalizeServerUrl(const QString &serverUrl);

    // <server>/player_api.php?username=..&password=..
    static QString buildPlayerApiUrl(const QString &serverUrl, const QString &username, const QString &password);
    // The same with "&action=<action>".
    static QString buildPlayerApiActionUrl(const QString &serverUrl, const QString &username, const QString &password,
                                           const QString &action);
    // <server>/get.php?username=..&password=..&type=m3u_plus&output=ts
    static QString buildM3uUrl(const QString &serverUrl, const QString &username, const QString &password);
    // <server>/xmltv.php?username=..&password=..
    static QString buildXmltvUrl(const QString &serverUrl, const QString &username, const QString &password);

    // The XMLTV export of the panel behind an M3U export address (".../get.php" or
    // ".../get" with both credentials in the query), else behind a stream address.
    static std::optional<QString> tryXmltvFromM3uPlaylistUrl(const QString &address);
    // The XMLTV export of the panel behind a stream address with user name and password
    // in its path (/live/<user>/<password>/<id>.ts or /<user>/<password>/<id>).
    static std::optional<QString> tryXmltvFromXtreamStreamUrl(const QString &address);

    // Scheme, host and port (a default port left out) of an http or https address;
    // nullopt for anything else.
    static std::optional<QString> originOf(const QUrl &url);
};

} // namespace tesk
