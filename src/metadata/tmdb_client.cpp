/*
 * Builds and sends the TMDB requests and forms image addresses from the paths in the answers. Each
 * public lookup assembles its path and query items and hands them to `request`, which picks the
 * token, lets `addressFor` and `headersFor` place it, and returns the JSON object together with
 * the transient flag. The user's token is process-wide state; the built-in one is looked up at
 * each call and not copied, so clearing the user's token is enough to return to it.
 */
#include "metadata/tmdb_client.h"

#include "platform/i18n/metadata_language.h"
#include "metadata/metadata_endpoints.h"
#include "content/network/http_request.h"
#include "content/network/url_encoding.h"

namespace tesk {

namespace {

std::optional<QString> &storedUserToken()
{
    static std::optional<QString> token;
    return token;
}

QCoro::Task<MetadataAnswer> request(QString path, QList<QPair<QString, QString>> query)
{
    // Read once, when the request is built: a token changed meanwhile applies to the next one.
    const QString token = TmdbClient::token();
    // With neither a user token nor a built-in one, nothing is sent.
    if (token.isEmpty())
        co_return MetadataAnswer::none();
    // The address and the headers must be made from the same token: its length decides which of
    // the two carries it, and two different tokens could send it twice or not at all.
    const QString address = TmdbClient::addressFor(token, path, std::move(query));
    QMap<QString, QString> headers = TmdbClient::headersFor(token);
    HttpRequest::JsonOutcome outcome = co_await HttpRequest::getJson(address, std::move(headers));
    co_return MetadataAnswer{std::move(outcome.object), outcome.isTransient()};
}

// Joins base, size and path without adding a separator, so the path has to bring its own leading
// slash: "/w500" and "/abc.jpg" end in "/t/p/w500/abc.jpg". No path or an empty one gives none,
// not the address of a bare folder.
std::optional<QString> imageAddress(const std::optional<QString> &path, const char *size)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    return TmdbImageUrlBuilder::base() + QLatin1String(size) + *path;
}

// Credits, videos and external ids come inside the details answer, which saves three further
// requests per title.
const QString kAppend = QStringLiteral("credits,videos,external_ids");

} // namespace

std::optional<QString> TmdbClient::userToken()
{
    return storedUserToken();
}

void TmdbClient::setUserToken(std::optional<QString> token)
{
    storedUserToken() = std::move(token);
}

QString TmdbClient::token()
{
    const std::optional<QString> &user = storedUserToken();
    // An empty user token counts as unset.
    if (user && !user->isEmpty())
        return *user;
    return MetadataEndpoints::current().builtinTmdbToken;
}

QString TmdbClient::language()
{
    return MetadataLanguage::requestLanguage();
}

QMap<QString, QString> TmdbClient::headersFor(const QString &token)
{
    QMap<QString, QString> headers{{QStringLiteral("Accept"), QStringLiteral("application/json")}};
    // The counterpart of the test in `addressFor`: a version-3 key goes into the query there and
    // must stay out of the headers.
    if (!isV3Key(token))
        headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    return headers;
}

QString TmdbClient::addressFor(const QString &token, const QString &path, QList<QPair<QString, QString>> query)
{
    if (isV3Key(token))
        query.prepend({QStringLiteral("api_key"), token});
    return MetadataEndpoints::current().tmdbApiBase + path + QLatin1Char('?') + UrlEncoding::formQuery(query);
}

QCoro::Task<MetadataAnswer> TmdbClient::searchMovie(QString query, std::optional<int> year)
{
    QList<QPair<QString, QString>> items{{"query", query}, {"language", language()}, {"include_adult", "false"}};
    if (year)
        items.append({QStringLiteral("year"), QString::number(*year)});
    co_return co_await request(QStringLiteral("/3/search/movie"), std::move(items));
}

QCoro::Task<MetadataAnswer> TmdbClient::searchTv(QString query, std::optional<int> year)
{
    QList<QPair<QString, QString>> items{{"query", query}, {"language", language()}, {"include_adult", "false"}};
    // TV search names its year parameter differently from the movie search.
    if (year)
        items.append({QStringLiteral("first_air_date_year"), QString::number(*year)});
    co_return co_await request(QStringLiteral("/3/search/tv"), std::move(items));
}

QCoro::Task<MetadataAnswer> TmdbClient::movieDetails(qint64 id)
{
    QList<QPair<QString, QString>> items{{"language", language()}, {"append_to_response", kAppend}};
    co_return co_await request(QStringLiteral("/3/movie/") + QString::number(id), std::move(items));
}

QCoro::Task<MetadataAnswer> TmdbClient::tvDetails(qint64 id)
{
    QList<QPair<QString, QString>> items{{"language", language()}, {"append_to_response", kAppend}};
    co_return co_await request(QStringLiteral("/3/tv/") + QString::number(id), std::move(items));
}

QCoro::Task<MetadataAnswer> TmdbClient::tvSeason(int season, QString tvId)
{
    QList<QPair<QString, QString>> items{{"language", language()}};
    // The id arrives as text, so it is encoded before it becomes part of the path; the season is a
    // number and needs no encoding.
    const QString path = QStringLiteral("/3/tv/") + UrlEncoding::component(tvId) + QStringLiteral("/season/") +
                         QString::number(season);
    co_return co_await request(path, std::move(items));
}

std::optional<Json> TmdbClient::bestResult(const std::optional<Json> &answer)
{
    if (!answer || !answer->is_object())
        return std::nullopt;
    const auto results = answer->find("results");
    if (results == answer->end() || !results->is_array() || results->empty())
        return std::nullopt;
    // The element is returned whatever its type, so callers must still check that it is an object.
    return results->front();
}

QString TmdbImageUrlBuilder::base()
{
    return MetadataEndpoints::current().tmdbImageBase + QStringLiteral("/t/p");
}

std::optional<QString> TmdbImageUrlBuilder::poster(const std::optional<QString> &path)
{
    return imageAddress(path, "/w500");
}

std::optional<QString> TmdbImageUrlBuilder::backdrop(const std::optional<QString> &path)
{
    return imageAddress(path, "/w1280");
}

std::optional<QString> TmdbImageUrlBuilder::still(const std::optional<QString> &path)
{
    return imageAddress(path, "/w300");
}

} // namespace tesk
