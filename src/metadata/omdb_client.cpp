/*
 * Asks OMDb for one title and turns its JSON answer into a metadata record. Both public lookups
 * run through `searchApi`, which builds the query, checks the HTTP outcome, parses the body in a
 * worker and filters out OMDb's own refusals; `OmdbMapper` then reads the fields. The key is
 * shared process-wide state that starts unset, so even the built-in key takes effect only once
 * `setUserApiKey` has been called.
 */
#include "metadata/omdb_client.h"

#include "metadata/metadata_endpoints.h"
#include "metadata/tmdb_mapper.h"
#include "content/network/http_request.h"
#include "content/network/json_answer.h"
#include "content/network/url_encoding.h"
#include "platform/async/clock.h"

#include <QRegularExpression>

#include <cmath>

namespace tesk {

namespace {

std::optional<QString> &storedKey()
{
    static std::optional<QString> key;
    return key;
}

QCoro::Task<MetadataAnswer> searchApi(QString title, OmdbContentType type, std::optional<int> year)
{
    const std::optional<QString> key = OmdbClient::apiKey();
    // Without a key no request is sent.
    if (!key || key->isEmpty())
        co_return MetadataAnswer::none();
    QList<QPair<QString, QString>> query{{QStringLiteral("apikey"), *key}, {QStringLiteral("t"), title}};
    if (year)
        query.append({QStringLiteral("y"), QString::number(*year)});
    query.append({QStringLiteral("type"), type == OmdbContentType::movie ? QStringLiteral("movie")
                                                                         : QStringLiteral("series")});
    const QString address = MetadataEndpoints::current().omdbBase + QStringLiteral("/?") + UrlEncoding::formQuery(query);
    HttpRequest::Options options;
    options.timeouts.totalMs = OmdbClient::kResponseTimeoutMs;
    options.maxBodyBytes = JsonAnswer::kSmall.maxBytes;
    const HttpRequest::Outcome outcome = co_await HttpRequest::get(address, {}, options);
    // The transient flag travels with the empty answer, so the caller can tell a failure worth
    // retrying from a title that is not there.
    if (outcome.status != 200 || outcome.failure != HttpRequest::Failure::None)
        co_return MetadataAnswer{std::nullopt, outcome.isTransient()};
    json::BoundedParse parsed =
        co_await JsonAnswer::parseInWorker(outcome.body, JsonAnswer::kSmall, JsonAnswer::Utf8::Strict);
    std::optional<Json> answer = std::move(parsed.value);
    if (!answer || !answer->is_object())
        co_return MetadataAnswer::none();
    const auto response = answer->find("Response");
    // Only the text "False" rejects the answer; an object with no "Response" field passes.
    if (response != answer->end() && response->is_string() && response->get<std::string>() == "False")
        co_return MetadataAnswer::none(); // OMDb's answer both for "not found" and for a refused key
    co_return MetadataAnswer{std::move(answer), false};
}

// Present and not OMDb's "N/A".
std::optional<QString> counting(const Json &answer, const char *key)
{
    const auto it = answer.find(key);
    if (it == answer.end() || !it->is_string())
        return std::nullopt;
    const QString value = json::qstr(it->get<std::string>());
    if (value == QLatin1String("N/A"))
        return std::nullopt;
    return value;
}

// Splits a comma-separated list: "Drama, Crime" gives "Drama" and "Crime". No value gives an empty
// list.
QStringList parts(const std::optional<QString> &value)
{
    QStringList result;
    if (!value)
        return result;
    for (const QString &part : value->split(QLatin1Char(',')))
        result.append(part.trimmed()); // empty parts are kept
    return result;
}

} // namespace

std::optional<QString> OmdbClient::apiKey()
{
    return storedKey();
}

void OmdbClient::setUserApiKey(const std::optional<QString> &key)
{
    const QString trimmed = key ? key->trimmed() : QString();
    // The built-in key is copied here, at the time of the call. Endpoints replaced later do not
    // change the stored key until this runs again. The result may be an empty text, which is why
    // readers test for both none and empty.
    storedKey() = trimmed.isEmpty() ? MetadataEndpoints::current().builtinOmdbKey : trimmed;
}

bool OmdbClient::isConfigured()
{
    return storedKey() && !storedKey()->isEmpty();
}

QCoro::Task<MetadataAnswer> OmdbClient::fetchByTitle(QString title, OmdbContentType type, std::optional<int> year)
{
    co_return co_await searchApi(std::move(title), type, year);
}

QCoro::Task<MetadataAnswer> OmdbClient::search(QString title, OmdbContentType type, std::optional<int> year)
{
    co_return co_await searchApi(std::move(title), type, year);
}

VisualMetadata OmdbMapper::toVisualMetadata(const QString &contentId, const Json &answer)
{
    VisualMetadata record;
    record.contentId = contentId;
    record.fetchedAt = Clock::instance().now().toLocalTime();
    const std::optional<QString> title = json::optString(answer, "Title");
    record.title = title;
    // The one title of the answer fills both fields.
    record.originalTitle = title;
    // Keeps the first four characters, so a range such as "2008–2013" becomes "2008"; a shorter
    // text leaves the year unset.
    if (const std::optional<QString> year = json::optString(answer, "Year"); year && year->size() >= 4)
        record.year = year->left(4);
    record.posterUrl = counting(answer, "Poster");
    record.overview = counting(answer, "Plot");
    // "8.1" becomes 8.1 and "N/A" leaves the rating unset. Any other text that is no finite number
    // throws, which gives up the whole record and not just this field.
    if (const std::optional<QString> rating = counting(answer, "imdbRating")) {
        bool ok = false;
        const double value = rating->toDouble(&ok);
        // "nan" and "inf" read as numbers too, but no rating is either (and JSON cannot store them).
        if (!ok || !std::isfinite(value))
            throw MetadataMappingError("imdbRating");
        record.rating = value;
    }
    // Takes the first run of digits: "142 min" gives 142. A text without digits leaves the runtime
    // unset.
    if (const std::optional<QString> runtime = counting(answer, "Runtime")) {
        static const QRegularExpression digits(QStringLiteral("\\d+"));
        const QRegularExpressionMatch match = digits.match(*runtime);
        if (match.hasMatch())
            record.runtimeMinutes = match.captured().toLongLong();
    }
    record.genres = parts(counting(answer, "Genre"));
    record.actors = parts(counting(answer, "Actors"));
    record.directors = parts(counting(answer, "Director"));
    record.releaseDate = json::optString(answer, "Released"); // kept as given, "N/A" too
    return record;
}

} // namespace tesk
