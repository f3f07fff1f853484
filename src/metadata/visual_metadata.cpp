/*
 * Writes a record as JSON and reads it back, with the timestamp as text in local time. Reading is
 * all or nothing: a single field of the wrong type refuses the whole record, so a caller never
 * gets a half-filled one. Content id and fetch time are required, whereas other fields may be
 * absent and then keep their default. Reader and writer name each key separately, so a new field
 * has to be added to both.
 */
#include "metadata/visual_metadata.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace tesk {

namespace {

// An absent value is written as null rather than left out, and readText turns null back into none.
Json jsonOrNull(const std::optional<QString> &value)
{
    return value ? Json(json::str(*value)) : Json(nullptr);
}

// Absent or null reads as none; anything but a string fails.
bool readText(const Json &object, const char *key, std::optional<QString> &out)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = json::qstr(it->get<std::string>());
    return true;
}

// An absent key leaves the list as it is, but null fails here, unlike in readText. Items are
// appended, so the list must come in empty; after a failure it may be partly filled and has to be
// thrown away.
bool readList(const Json &object, const char *key, QStringList &out)
{
    const auto it = object.find(key);
    if (it == object.end())
        return true;
    if (!it->is_array())
        return false;
    for (const Json &item : *it) {
        if (!item.is_string())
            return false;
        out.append(json::qstr(item.get<std::string>()));
    }
    return true;
}

} // namespace

// The text carries no zone mark, and parseTimestamp reads such a text as local time. The two must
// stay in step.
QString VisualMetadata::formatTimestamp(const QDateTime &local)
{
    return local.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> VisualMetadata::parseTimestamp(const QString &text)
{
    // The whole text must fit: seconds are required, while the fraction (one to six digits) and
    // the zone may be missing.
    static const QRegularExpression pattern(QStringLiteral(
            R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,6}))?(Z|[+-]\d{2}:\d{2})?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // Padding on the right gives the digits their place value: "5" becomes "500000" and so 500 ms,
    // "123456" is cut to 123 ms, and no fraction gives 0.
    const QString fraction = match.captured(7).leftJustified(6, QLatin1Char('0'));
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                     fraction.left(3).toInt());
    // The pattern checks only digits, so a date such as 2024-02-30 gets this far and is refused
    // here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = match.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    int offsetSeconds = 0;
    if (zone != QLatin1String("Z")) {
        // "+05:30" gives (5 * 60 + 30) * 60 = 19800 seconds and "-03:00" gives -10800; "Z" keeps
        // the 0 set above.
        offsetSeconds = (zone.mid(1, 2).toInt() * 60 + zone.mid(4, 2).toInt()) * 60;
        if (zone.startsWith(QLatin1Char('-')))
            offsetSeconds = -offsetSeconds;
    }
    // Converted so that texts with and without a zone both come out in local time.
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toLocalTime();
}

Json VisualMetadata::toJson() const
{
    Json object = Json::object();
    object["contentId"] = json::str(contentId);
    object["title"] = jsonOrNull(title);
    object["originalTitle"] = jsonOrNull(originalTitle);
    object["overview"] = jsonOrNull(overview);
    object["posterUrl"] = jsonOrNull(posterUrl);
    object["backdropUrl"] = jsonOrNull(backdropUrl);
    object["fanartPosterUrl"] = jsonOrNull(fanartPosterUrl);
    object["fanartBackdropUrl"] = jsonOrNull(fanartBackdropUrl);
    object["logoUrl"] = jsonOrNull(logoUrl);
    object["clearLogoUrl"] = jsonOrNull(clearLogoUrl);
    object["releaseDate"] = jsonOrNull(releaseDate);
    object["year"] = jsonOrNull(year);
    object["runtimeMinutes"] = runtimeMinutes ? Json(*runtimeMinutes) : Json(nullptr);
    object["rating"] = rating ? Json(*rating) : Json(nullptr);
    // Lists are written as arrays even when empty, since readList does not accept null.
    object["genres"] = json::stringArray(genres);
    object["actors"] = json::stringArray(actors);
    object["directors"] = json::stringArray(directors);
    object["trailerUrl"] = jsonOrNull(trailerUrl);
    object["tmdbId"] = jsonOrNull(tmdbId);
    object["fanartId"] = jsonOrNull(fanartId);
    object["omdbId"] = jsonOrNull(omdbId);
    object["metadataSource"] = json::str(metadataSource);
    object["fetchedAt"] = json::str(formatTimestamp(fetchedAt));
    return object;
}

QByteArray VisualMetadata::toJsonString() const
{
    return json::dump(toJson());
}

std::optional<VisualMetadata> VisualMetadata::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    VisualMetadata record;
    const auto id = object.find("contentId");
    // An empty id passes; only a missing one or one that is not a text is refused.
    if (id == object.end() || !id->is_string())
        return std::nullopt;
    record.contentId = json::qstr(id->get<std::string>());
    // The chain stops at the first field of the wrong type, leaving the later ones unread; that
    // does no harm because the record is then dropped.
    const bool textsOk = readText(object, "title", record.title) &&
                         readText(object, "originalTitle", record.originalTitle) &&
                         readText(object, "overview", record.overview) &&
                         readText(object, "posterUrl", record.posterUrl) &&
                         readText(object, "backdropUrl", record.backdropUrl) &&
                         readText(object, "fanartPosterUrl", record.fanartPosterUrl) &&
                         readText(object, "fanartBackdropUrl", record.fanartBackdropUrl) &&
                         readText(object, "logoUrl", record.logoUrl) &&
                         readText(object, "clearLogoUrl", record.clearLogoUrl) &&
                         readText(object, "releaseDate", record.releaseDate) &&
                         readText(object, "year", record.year) &&
                         readText(object, "trailerUrl", record.trailerUrl) &&
                         readText(object, "tmdbId", record.tmdbId) &&
                         readText(object, "fanartId", record.fanartId) &&
                         readText(object, "omdbId", record.omdbId);
    if (!textsOk)
        return std::nullopt;
    // Absent and null both mean no running time, but a value that cannot be taken as an integer
    // refuses the record. The rating below follows the same pattern and accepts any number.
    if (const auto it = object.find("runtimeMinutes"); it != object.end() && !it->is_null()) {
        const std::optional<qint64> minutes = json::asInteger(*it, false);
        if (!minutes)
            return std::nullopt;
        record.runtimeMinutes = minutes;
    }
    if (const auto it = object.find("rating"); it != object.end() && !it->is_null()) {
        if (!it->is_number())
            return std::nullopt;
        record.rating = it->get<double>();
    }
    if (!readList(object, "genres", record.genres) || !readList(object, "actors", record.actors) ||
        !readList(object, "directors", record.directors))
        return std::nullopt;
    std::optional<QString> source;
    if (!readText(object, "metadataSource", source))
        return std::nullopt;
    // A record with no source, or a null one, is taken to come from TMDB.
    record.metadataSource = source.value_or(QStringLiteral("tmdb"));
    std::optional<QString> fetched;
    // readText accepts an absent or null value, so the second test is what makes the fetch time
    // required.
    if (!readText(object, "fetchedAt", fetched) || !fetched)
        return std::nullopt;
    const std::optional<QDateTime> at = parseTimestamp(*fetched);
    if (!at)
        return std::nullopt;
    record.fetchedAt = *at;
    return record;
}

// Text that is not JSON and JSON that is not a valid record both give none; the caller cannot tell
// which it was.
std::optional<VisualMetadata> VisualMetadata::fromJsonString(const QByteArray &text)
{
    const std::optional<Json> parsed = json::parse(text);
    if (!parsed)
        return std::nullopt;
    return fromJson(*parsed);
}

} // namespace tesk
