/*
 * Builds a panel's addresses from server and credentials, and works backwards from a playlist or
 * stream address to the same panel's guide. The builders all pass through buildUrl(), which cleans
 * the server address and encodes the query. The recognisers take the credentials out of the query
 * or the path, reduce the address to its origin and hand both to buildXmltvUrl(). An address that
 * is no export falls through from the playlist recogniser to the stream recogniser, and nullopt
 * means that no guide address could be derived.
 */
#include "content/sources/xtream_url_builder.h"
#include "content/network/web_address.h"

#include "content/network/url_encoding.h"

namespace tesk {

namespace {

QString buildUrl(const QString &serverUrl, const QString &path, const QList<QPair<QString, QString>> &query)
{
    QUrl url(XtreamUrlBuilder::normalizeServerUrl(serverUrl) + path, QUrl::TolerantMode);
    // The query is already encoded, so strict mode is used to take it as it stands.
    url.setQuery(UrlEncoding::formQuery(query), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QUrl> parseWebAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    if (!WebAddress::isWebUrl(url))
        return std::nullopt;
    return url;
}

} // namespace

QString XtreamUrlBuilder::normalizeServerUrl(const QString &serverUrl)
{
    QString out = serverUrl.trimmed();
    while (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

QString XtreamUrlBuilder::buildPlayerApiUrl(const QString &serverUrl, const QString &username, const QString &password)
{
    return buildUrl(serverUrl, QStringLiteral("/player_api.php"),
                    {{QStringLiteral("username"), username.trimmed()}, {QStringLiteral("password"), password.trimmed()}});
}

QString XtreamUrlBuilder::buildPlayerApiActionUrl(const QString &serverUrl, const QString &username,
                                                  const QString &password, const QString &action)
{
    return buildUrl(serverUrl, QStringLiteral("/player_api.php"),
                    {{QStringLiteral("username"), username.trimmed()},
                     {QStringLiteral("password"), password.trimmed()},
                     {QStringLiteral("action"), action}});
}

QString XtreamUrlBuilder::buildM3uUrl(const QString &serverUrl, const QString &username, const QString &password)
{
    return buildUrl(serverUrl, QStringLiteral("/get.php"),
                    {{QStringLiteral("username"), username.trimmed()},
                     {QStringLiteral("password"), password.trimmed()},
                     {QStringLiteral("type"), QStringLiteral("m3u_plus")},
                     {QStringLiteral("output"), QStringLiteral("ts")}});
}

QString XtreamUrlBuilder::buildXmltvUrl(const QString &serverUrl, const QString &username, const QString &password)
{
    return buildUrl(serverUrl, QStringLiteral("/xmltv.php"),
                    {{QStringLiteral("username"), username.trimmed()}, {QStringLiteral("password"), password.trimmed()}});
}

std::optional<QString> XtreamUrlBuilder::originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const int defaultPort = WebAddress::defaultPort(scheme);
    if (defaultPort < 0 || url.host().isEmpty())
        return std::nullopt;
    // Built up from nothing, so path, query and any user info of the address stay behind.
    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(url.host());
    if (url.port() >= 0 && url.port() != defaultPort)
        origin.setPort(url.port());
    return origin.toString(QUrl::FullyEncoded);
}

std::optional<QString> XtreamUrlBuilder::tryXmltvFromM3uPlaylistUrl(const QString &address)
{
    const std::optional<QUrl> url = parseWebAddress(address);
    if (!url)
        return std::nullopt;
    const QString path = url->path(QUrl::FullyEncoded).toLower();
    // Compared in lower case, so "/panel/GET.PHP" is an export too, while "/live/ann/pw/7.ts" goes
    // on to the stream recogniser.
    if (!path.endsWith(QLatin1String("get.php")) && !path.endsWith(QLatin1String("/get")))
        return tryXmltvFromXtreamStreamUrl(address);
    const QString query = url->query(QUrl::FullyEncoded);
    const QString username = UrlEncoding::formQueryValue(query, QStringLiteral("username")).value_or(QString()).trimmed();
    const QString password = UrlEncoding::formQueryValue(query, QStringLiteral("password")).value_or(QString()).trimmed();
    if (username.isEmpty() || password.isEmpty())
        return std::nullopt;
    const std::optional<QString> origin = originOf(*url);
    if (!origin)
        return std::nullopt;
    return buildXmltvUrl(*origin, username, password);
}

std::optional<QString> XtreamUrlBuilder::tryXmltvFromXtreamStreamUrl(const QString &address)
{
    const std::optional<QUrl> url = parseWebAddress(address);
    if (!url)
        return std::nullopt;
    const QString encodedPath = url->path(QUrl::FullyEncoded);
    const QString lowerPath = encodedPath.toLower();
    // Without this check the folders before such a script could be taken for a user name and
    // password.
    if (lowerPath.contains(QLatin1String("get.php")) || lowerPath.contains(QLatin1String("xmltv.php")))
        return std::nullopt;

    QStringList segments;
    // Split while still encoded and decoded afterwards, so a "/" inside a password survives:
    // "/live/ann/a%2Fb/7.ts" gives the password "a/b".
    for (const QString &segment : encodedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments << QUrl::fromPercentEncoding(segment.toUtf8());
    if (segments.size() < 3)
        return std::nullopt;

    static const QStringList kStreamKinds{QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series"),
                                          QStringLiteral("c")};
    QString username;
    QString password;
    // After a kind the credentials come second and third. Otherwise they are counted from the end,
    // which lets a leading folder pass: "/tv/ann/pw/7" gives "ann" and "pw".
    if (kStreamKinds.contains(segments.first().toLower())) {
        username = segments[1];
        password = segments[2];
    } else {
        username = segments[segments.size() - 3];
        password = segments[segments.size() - 2];
    }
    username = username.trimmed();
    password = password.trimmed();
    // Checked after decoding and trimming, so a segment of "%20" counts as missing.
    if (username.isEmpty() || password.isEmpty())
        return std::nullopt;
    const std::optional<QString> origin = originOf(*url);
    if (!origin)
        return std::nullopt;
    return buildXmltvUrl(*origin, username, password);
}

} // namespace tesk
