/*
 * Maps a TMDB film or series answer onto a record, with one shared routine for the common fields
 * and two public entry points that add what differs. Small readers underneath set the rule for the
 * whole mapping: an absent or null field is simply left empty, while a wrong type generally throws
 * and ends the mapping with no record. The caller therefore has to be ready for the exception.
 */
#include "metadata/tmdb_mapper.h"

#include "metadata/image_priority_resolver.h"
#include "metadata/tmdb_client.h"
#include "content/network/url_encoding.h"
#include "platform/async/clock.h"

namespace tesk {

namespace {

// Absent and null are made the same here, which the other readers build on. The pointer leads into
// the given object and is valid only as long as that object lives unchanged.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// An empty text is returned as a value, not as none, so callers that care test for it themselves.
std::optional<QString> text(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw MetadataMappingError(key);
    return json::qstr(value->get<std::string>());
}

// The result is never empty, since a value that is no integer throws; callers may dereference it
// without a check.
std::optional<qint64> integer(const Json &value, const char *what)
{
    const std::optional<qint64> number = json::asInteger(value, false);
    if (!number)
        throw MetadataMappingError(what);
    return number;
}

std::optional<qint64> integerMember(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    return value ? integer(*value, key) : std::nullopt;
}

// Names of the object elements of a list (a missing name is empty), empties dropped.
QStringList names(const Json *list, int limit, const std::function<bool(const Json &)> &keep = {})
{
    QStringList result;
    if (!list)
        return result;
    if (!list->is_array())
        throw MetadataMappingError("list");
    for (const Json &item : *list) {
        // The limit counts names kept, not elements seen: with a limit of 2, a crew of one writer
        // and three directors gives the first two directors. Elements after that are not looked
        // at, so a wrong type there does not throw.
        if (result.size() >= limit)
            break;
        if (!item.is_object() || (keep && !keep(item)))
            continue;
        const QString name = text(item, "name").value_or(QString());
        if (!name.isEmpty())
            result.append(name);
    }
    return result;
}

const Json *nested(const Json &object, const char *outer, const char *inner)
{
    const Json *first = member(object, outer);
    if (!first)
        return nullptr;
    // A missing outer object is normal and gives none; one that is present but not an object
    // throws.
    if (!first->is_object())
        throw MetadataMappingError(outer);
    return member(*first, inner);
}

std::optional<QString> trailer(const Json &source)
{
    const Json *results = nested(source, "videos", "results");
    if (!results)
        return std::nullopt;
    if (!results->is_array())
        throw MetadataMappingError("videos");
    for (const Json &video : *results) {
        if (!video.is_object())
            continue;
        const std::optional<QString> key = text(video, "key");
        // The first video that fits wins, so a teaser listed before the trailer is passed over. A
        // missing type or site compares unequal to the text and needs no check of its own.
        if (text(video, "type") == QStringLiteral("Trailer") && text(video, "site") == QStringLiteral("YouTube") && key)
            return QStringLiteral("https://www.youtube.com/watch?") +
                   UrlEncoding::formQuery({{QStringLiteral("v"), *key}});
    }
    return std::nullopt;
}

// What films and series share; the keys that differ are passed in.
VisualMetadata common(const QString &contentId, const std::optional<Json> &details, const Json &searchResult,
                      const char *titleKey, const char *originalKey, const char *dateKey)
{
    const Json &source = details ? *details : searchResult;
    if (!source.is_object())
        throw MetadataMappingError("answer");
    VisualMetadata record;
    record.contentId = contentId;
    record.fetchedAt = Clock::instance().now().toLocalTime();
    record.posterUrl = TmdbImageUrlBuilder::poster(text(source, "poster_path"));
    // The backdrop is kept only if the resolver accepts its address; the poster gets no such check
    // here, and series add theirs afterwards.
    const std::optional<QString> backdrop = TmdbImageUrlBuilder::backdrop(text(source, "backdrop_path"));
    if (ImagePriorityResolver::isValidBackdropUrl(backdrop))
        record.backdropUrl = backdrop;
    const std::optional<QString> date = text(source, dateKey);
    if (date && !date->isEmpty()) {
        record.releaseDate = date;
        // "1999-03-31" gives the year "1999". A shorter text such as "199" is kept as the release
        // date but yields no year.
        if (date->size() >= 4)
            record.year = date->left(4);
    }
    record.genres = names(member(source, "genres"), 3);
    record.actors = names(nested(source, "credits", "cast"), 5);
    record.directors = names(nested(source, "credits", "crew"), 2,
                             [](const Json &person) { return text(person, "job") == QStringLiteral("Director"); });
    record.trailerUrl = trailer(source);
    record.title = text(source, titleKey);
    // Only an absent or null title falls back to the search result; an empty one counts as present
    // and stays.
    if (!record.title)
        record.title = text(searchResult, titleKey);
    record.originalTitle = text(source, originalKey);
    record.overview = text(source, "overview");
    // Whole and fractional votes are both accepted, so 7 and 7.4 are read alike.
    if (const Json *vote = member(source, "vote_average")) {
        if (!vote->is_number())
            throw MetadataMappingError("vote_average");
        record.rating = vote->get<double>();
    }
    std::optional<qint64> id = integerMember(source, "id");
    if (!id)
        id = integerMember(searchResult, "id");
    if (id)
        record.tmdbId = QString::number(*id);
    return record;
}

} // namespace

VisualMetadata TmdbMapper::movieToVisualMetadata(const QString &contentId, const std::optional<Json> &details,
                                                 const Json &searchResult)
{
    VisualMetadata record = common(contentId, details, searchResult, "title", "original_title", "release_date");
    record.runtimeMinutes = integerMember(details ? *details : searchResult, "runtime");
    return record;
}

VisualMetadata TmdbMapper::tvToVisualMetadata(const QString &contentId, const std::optional<Json> &details,
                                              const Json &searchResult)
{
    const Json &source = details ? *details : searchResult;
    VisualMetadata record = common(contentId, details, searchResult, "name", "original_name", "first_air_date");
    // Done after the shared mapping, which has already set the poster; a rejected one is cleared,
    // leaving the series without a poster.
    if (!ImagePriorityResolver::isValidSeriesVisual(record.posterUrl))
        record.posterUrl.reset();
    if (const Json *runTimes = member(source, "episode_run_time")) {
        if (!runTimes->is_array())
            throw MetadataMappingError("episode_run_time");
        // The first entry stands for the series: [45, 60] gives 45. An empty list or a first entry
        // that is not an integer leaves the running time unset and does not throw.
        if (!runTimes->empty() && runTimes->front().is_number_integer())
            record.runtimeMinutes = runTimes->front().get<qint64>();
    }
    // The id is accepted as text or as a number and ends up as text either way, so 1234 and "1234"
    // give the same record.
    if (const Json *tvdb = nested(source, "external_ids", "tvdb_id")) {
        if (tvdb->is_string())
            record.fanartId = json::qstr(tvdb->get<std::string>());
        else
            record.fanartId = QString::number(*integer(*tvdb, "tvdb_id"));
    }
    return record;
}

} // namespace tesk
