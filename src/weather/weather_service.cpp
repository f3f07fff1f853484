/*
 * Builds the request addresses, fetches the JSON and turns it into weather data and places. A
 * request runs from an address builder through getJson, which does the transfer and the parse, to
 * a reader that works on the finished JSON without touching the network. The small helpers at the
 * top throw UnreadableAnswer for a value of the wrong type; the readers that use them catch it and
 * return nullopt, so it doesn't leave this code. Nothing is kept between calls, and the endpoints
 * are looked up anew for each address.
 */
#include "weather/weather_service.h"

#include "content/network/http_request.h"
#include "content/network/json_answer.h"
#include "platform/async/clock.h"
#include "platform/preferences/preferences.h"
#include "weather/weather_codes.h"
#include "weather/weather_endpoints.h"

#include <QUrl>

#include <cmath>
#include <limits>

namespace tesk {

namespace {

// A present value of the wrong type, or a list read past its end: the whole answer
// is refused.
struct UnreadableAnswer {};

// A null takes the fallback, which is how a gap in a list is read; a string or a boolean throws.
// So a null temperature gives 0, while "12" in quotes drops the whole forecast.
double numberOr(const Json &value, double fallback)
{
    if (value.is_null())
        return fallback;
    if (!value.is_number())
        throw UnreadableAnswer{};
    return value.get<double>();
}

// A member that may be missing or null (the fallback) but must otherwise be a number.
double memberOr(const Json &object, const char *key, double fallback)
{
    const auto it = object.find(key);
    return it == object.end() ? fallback : numberOr(*it, fallback);
}

// Drops the fraction toward zero (2.9 gives 2, -2.9 gives -2) and clamps before the cast, because
// converting a double outside the int range is undefined behaviour.
int truncatedToInt(double value)
{
    const double t = std::trunc(value);
    if (t >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(t);
}

// A member that is missing or isn't an array comes back as nullptr, not as a failure; the caller
// decides whether it can do without the list. The pointer leads into `object`, so it holds only
// while that JSON stays alive and unchanged.
const Json *listMember(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? &*it : nullptr;
}

// For the lists a forecast can't do without: one that is shorter than the time list throws,
// instead of filling the remaining entries with zeros. A null inside the list still gives the
// fallback.
double numberAt(const Json &list, size_t index, double fallback)
{
    if (index >= list.size())
        throw UnreadableAnswer{};
    return numberOr(list[index], fallback);
}

// An optional list of the same length: 0 where it is missing or shorter.
int percentAt(const Json *list, size_t index)
{
    if (!list || index >= list->size())
        return 0;
    // Leniency covers only absent values: one that is present with the wrong type still throws and
    // drops the forecast.
    return truncatedToInt(numberOr((*list)[index], 0));
}

// A date-time without a zone ("2026-01-01T14:00") or a date ("2026-01-01"): its date
// and time as written; invalid when it does not parse.
QDateTime parseWallTime(const Json &value)
{
    if (!value.is_string())
        return {};
    const QString text = json::qstr(value.get<std::string>()).trimmed();
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    // The clock reading is kept and only relabelled as UTC, so "2026-01-01T14:00" stays 14:00
    // whatever the device's zone is.
    if (parsed.isValid())
        return QDateTime(parsed.date(), parsed.time(), Qt::UTC);
    const QDate date = QDate::fromString(text, Qt::ISODate);
    return date.isValid() ? QDateTime(date, QTime(0, 0), Qt::UTC) : QDateTime();
}

// Wall times compared as written: both sides are kept as UTC so no zone rule moves them.
QDateTime wallTimeOf(const QDateTime &moment)
{
    return QDateTime(moment.date(), moment.time(), Qt::UTC);
}

// The opposite relabelling, for display: 14:00 at a place in Tokyo reads 14:00 on a device in
// Madrid. The result is therefore not the true instant unless both zones agree.
QDateTime asDeviceLocal(const QDateTime &wall)
{
    return QDateTime(wall.date(), wall.time(), Qt::LocalTime);
}

// Walks the lists in parallel by one index, with `time` setting the length. A missing required
// list gives an empty result and not a failure, so the current conditions still come through.
QList<HourlyForecast> parseHourly(const Json &answer, const QDateTime &nowUtc)
{
    QList<HourlyForecast> items;
    const auto hourly = answer.find("hourly");
    if (hourly == answer.end() || !hourly->is_object())
        return items;
    const Json *times = listMember(*hourly, "time");
    const Json *temperatures = listMember(*hourly, "temperature_2m");
    const Json *codes = listMember(*hourly, "weathercode");
    if (!times || !temperatures || !codes)
        return items;
    const Json *chances = listMember(*hourly, "precipitation_probability");
    // The hours are the place's wall times: cut them on the place's clock when the answer
    // says how far it is from UTC, else on the device's.
    QDateTime now = wallTimeOf(nowUtc.toLocalTime());
    // With an offset of 7200 and 12:00 UTC, `now` becomes 14:00, which compares directly with the
    // hours written in the answer.
    if (const auto offset = answer.find("utc_offset_seconds"); offset != answer.end() && offset->is_number())
        now = wallTimeOf(nowUtc.toUTC().addSecs(qint64(offset->get<double>())));
    // Going one hour back keeps the hour in progress: at 14:30 the cut-off is 13:30, so 14:00
    // stays and 13:00 goes. At exactly 14:00 the 13:00 entry equals the cut-off and is skipped
    // too.
    const QDateTime cutOff = now.addSecs(-3600);
    for (size_t i = 0; i < times->size() && items.size() < WeatherData::kMaxHours; ++i) {
        const QDateTime wall = parseWallTime((*times)[i]);
        if (!wall.isValid() || wall <= cutOff)
            continue;
        HourlyForecast item;
        item.time = asDeviceLocal(wall);
        item.tempF = numberAt(*temperatures, i, 0);
        item.weatherCode = truncatedToInt(numberAt(*codes, i, 0));
        // The second argument is the day flag. The hourly request asks for no such value, so the
        // day icon is used for each hour.
        item.icon = WeatherCodes::icon(item.weatherCode, true);
        item.precipProbability = percentAt(chances, i);
        items << item;
    }
    return items;
}

// Has the same shape as parseHourly but no cut-off: days are taken in the answer's order from the
// first, up to kMaxDays. An entry whose date doesn't parse is skipped before its values are read,
// so those can't fail the answer.
QList<DailyForecast> parseDaily(const Json &answer)
{
    QList<DailyForecast> items;
    const auto daily = answer.find("daily");
    if (daily == answer.end() || !daily->is_object())
        return items;
    const Json *times = listMember(*daily, "time");
    const Json *highs = listMember(*daily, "temperature_2m_max");
    const Json *lows = listMember(*daily, "temperature_2m_min");
    const Json *codes = listMember(*daily, "weathercode");
    if (!times || !highs || !lows || !codes)
        return items;
    const Json *chances = listMember(*daily, "precipitation_probability_max");
    for (size_t i = 0; i < times->size() && items.size() < WeatherData::kMaxDays; ++i) {
        const QDateTime wall = parseWallTime((*times)[i]);
        if (!wall.isValid())
            continue;
        DailyForecast item;
        item.date = QDateTime(wall.date(), QTime(0, 0), Qt::LocalTime);
        item.maxF = numberAt(*highs, i, 0);
        item.minF = numberAt(*lows, i, 0);
        item.weatherCode = truncatedToInt(numberAt(*codes, i, 0));
        item.icon = WeatherCodes::icon(item.weatherCode, true);
        item.precipProbability = percentAt(chances, i);
        items << item;
    }
    return items;
}

// A member that may be missing or null ("") but must otherwise be a string.
QString textOrEmpty(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw UnreadableAnswer{};
    return json::qstr(it->get<std::string>());
}

// Encoding keeps a typed "&" from starting a new parameter: "a&b" becomes "a%26b". The encoded
// text is plain ASCII, so reading it as Latin-1 loses nothing.
QString queryValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

WeatherService &WeatherService::instance()
{
    static WeatherService service;
    return service;
}

// The units are fixed, whatever the user prefers: parseForecast puts the numbers straight into
// tempF and windMph and derives Celsius from them, so another unit here would make those fields
// wrong. `timezone=auto` asks for times on the place's own clock, which parseHourly counts on.
QString WeatherService::forecastUrl(const WeatherLocation &location)
{
    const WeatherEndpoints endpoints = WeatherEndpoints::current(Preferences::instance());
    return endpoints.forecastBase + QStringLiteral("/v1/forecast?latitude=") + shortestCoordinateText(location.latitude)
           + QStringLiteral("&longitude=") + shortestCoordinateText(location.longitude)
           + QStringLiteral("&current=temperature_2m,apparent_temperature,weathercode,windspeed_10m,precipitation,"
                            "is_day,relative_humidity_2m"
                            "&hourly=temperature_2m,weathercode,precipitation_probability"
                            "&daily=temperature_2m_max,temperature_2m_min,weathercode,precipitation_probability_max"
                            "&temperature_unit=fahrenheit&windspeed_unit=mph&precipitation_unit=inch&timezone=auto");
}

// Expects a query that is already trimmed, as searchCities passes it; spaces at the ends would be
// encoded and sent.
QString WeatherService::searchUrl(const QString &trimmedQuery, const QString &language)
{
    const WeatherEndpoints endpoints = WeatherEndpoints::current(Preferences::instance());
    return endpoints.geocodingBase + QStringLiteral("/v1/search?name=") + queryValue(trimmedQuery)
           + QStringLiteral("&count=15&language=") + queryValue(language) + QStringLiteral("&format=json");
}

// The requested fields are the ones parseIpLocation reads. Without lat, lon or city in the answer,
// detection ends in nullopt.
QString WeatherService::ipLocationUrl()
{
    const WeatherEndpoints endpoints = WeatherEndpoints::current(Preferences::instance());
    return endpoints.ipLocationBase + QStringLiteral("/json/?fields=lat,lon,city,regionName,countryCode");
}

// All requests pass through here, so the time limits, the size limit and the shape check are the
// same for the three services. The address is taken by value because a reference could dangle once
// the coroutine is suspended.
QCoro::Task<std::optional<Json>> WeatherService::getJson(QString url)
{
    HttpRequest::Options options;
    options.timeouts.connectMs = kTimeoutMs;
    options.timeouts.headMs = kTimeoutMs;
    options.timeouts.responseMs = kTimeoutMs;
    options.requireUtf8 = true;
    options.maxBodyBytes = kMaxBodyBytes;
    QMap<QString, QString> headers;
    headers.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
    const HttpRequest::Outcome outcome = co_await HttpRequest::get(std::move(url), std::move(headers), options);
    // Only 200 passes; another success status such as 204 ends like a network failure.
    if (outcome.failure != HttpRequest::Failure::None || outcome.status != 200)
        co_return std::nullopt;
    json::BoundedParse parsed =
        co_await JsonAnswer::parseInWorker(outcome.body, JsonAnswer::kSmall, JsonAnswer::Utf8::Strict);
    // The readers look members up by name, so a list or a bare value is refused here, before one
    // of them sees it.
    if (!parsed.value || !parsed.value->is_object())
        co_return std::nullopt;
    co_return std::move(parsed.value);
}

// Only the `current` object is required; the hourly and daily lists stay empty when their part is
// absent. A weather value that is present but not a number drops the whole forecast, in whichever
// of the three parts it stands.
std::optional<WeatherData> WeatherService::parseForecast(const Json &answer, const WeatherLocation &location,
                                                         const QDateTime &nowUtc)
{
    try {
        const auto current = answer.find("current");
        if (current == answer.end() || !current->is_object())
            return std::nullopt;
        WeatherData data;
        data.location = location;
        data.tempF = memberOr(*current, "temperature_2m", 0);
        // Must follow tempF, which is its fallback: a missing value then equals the measured
        // temperature instead of reading as 0 °F.
        data.feelsLikeF = memberOr(*current, "apparent_temperature", data.tempF);
        data.windMph = memberOr(*current, "windspeed_10m", 0);
        data.precipitation = memberOr(*current, "precipitation", 0);
        data.weatherCode = truncatedToInt(memberOr(*current, "weathercode", 0));
        data.humidity = truncatedToInt(memberOr(*current, "relative_humidity_2m", 0));
        // A missing flag counts as day; a value that doesn't truncate to 1 counts as night.
        data.isDay = truncatedToInt(memberOr(*current, "is_day", 1)) == 1;
        data.tempC = WeatherData::toCelsius(data.tempF);
        data.feelsLikeC = WeatherData::toCelsius(data.feelsLikeF);
        data.condition = WeatherCodes::condition(data.weatherCode);
        data.conditionEs = WeatherCodes::conditionEs(data.weatherCode);
        data.icon = WeatherCodes::icon(data.weatherCode, data.isDay);
        data.hourly = parseHourly(answer, nowUtc);
        data.daily = parseDaily(answer);
        return data;
    } catch (const UnreadableAnswer &) {
        return std::nullopt;
    } catch (const Json::exception &) {
        return std::nullopt;
    }
}

// A missing or null `results` is a valid answer with no places, while nullopt means that the shape
// is wrong. An entry that isn't an object is skipped, but an object without numeric coordinates
// drops the whole list.
std::optional<QList<WeatherLocation>> WeatherService::parseCities(const Json &answer)
{
    const auto results = answer.find("results");
    if (results == answer.end() || results->is_null())
        return QList<WeatherLocation>();
    if (!results->is_array())
        return std::nullopt;
    QList<WeatherLocation> places;
    try {
        for (const Json &entry : *results) {
            if (!entry.is_object())
                continue;
            WeatherLocation place;
            place.name = textOrEmpty(entry, "name");
            place.region = textOrEmpty(entry, "admin1");
            place.country = textOrEmpty(entry, "country_code");
            const auto latitude = entry.find("latitude");
            const auto longitude = entry.find("longitude");
            if (latitude == entry.end() || !latitude->is_number() || longitude == entry.end() || !longitude->is_number())
                return std::nullopt;
            place.latitude = latitude->get<double>();
            place.longitude = longitude->get<double>();
            // A nameless place is left out only after its coordinates were checked, so it can
            // still fail the list.
            if (!place.name.isEmpty())
                places << place;
        }
    } catch (const UnreadableAnswer &) {
        return std::nullopt;
    }
    return places;
}

// Coordinates and city are required; region and country may be absent and are then empty, but a
// wrong type in either refuses the answer.
std::optional<WeatherLocation> WeatherService::parseIpLocation(const Json &answer)
{
    const auto latitude = answer.find("lat");
    const auto longitude = answer.find("lon");
    const auto city = answer.find("city");
    if (latitude == answer.end() || !latitude->is_number() || longitude == answer.end() || !longitude->is_number()
        || city == answer.end() || !city->is_string())
        return std::nullopt;
    WeatherLocation place;
    place.latitude = latitude->get<double>();
    place.longitude = longitude->get<double>();
    // The answer travels in the clear: a forged one may only name a real place.
    if (!(std::fabs(place.latitude) <= 90) || !(std::fabs(place.longitude) <= 180))
        return std::nullopt;
    place.name = json::qstr(city->get<std::string>());
    try {
        place.region = textOrEmpty(answer, "regionName");
        place.country = textOrEmpty(answer, "countryCode");
    } catch (const UnreadableAnswer &) {
        return std::nullopt;
    }
    // WeatherState goes by this mark to keep the place out of the synced payload and out of the
    // count of the user's own places.
    place.isAutoDetected = true;
    return place;
}

// English is asked only when the Spanish list is empty, whether from no match or from a failed
// request, so one search can take two requests in a row.
QCoro::Task<QList<WeatherLocation>> WeatherService::searchCities(QString query)
{
    const QString trimmed = query.trimmed();
    // Counted after trimming: " a " has length 1 and sends nothing.
    if (trimmed.size() < kMinQueryLength)
        co_return QList<WeatherLocation>();
    const QList<WeatherLocation> spanish = co_await searchCitiesOnce(trimmed, QStringLiteral("es"));
    if (!spanish.isEmpty())
        co_return spanish;
    co_return co_await searchCitiesOnce(trimmed, QStringLiteral("en"));
}

// Folds a failed request and an unreadable list into the same empty list, which is why
// searchCities goes on to English after either.
QCoro::Task<QList<WeatherLocation>> WeatherService::searchCitiesOnce(QString query, QString language)
{
    const std::optional<Json> answer = co_await getJson(searchUrl(query, language));
    if (!answer)
        co_return QList<WeatherLocation>();
    co_return parseCities(*answer).value_or(QList<WeatherLocation>());
}

QCoro::Task<std::optional<WeatherData>> WeatherService::fetchCurrent(WeatherLocation location)
{
    const std::optional<Json> answer = co_await getJson(forecastUrl(location));
    if (!answer)
        co_return std::nullopt;
    // The clock is read once the answer is here, not before the request, so a slow transfer
    // doesn't leave an hour in the list that has passed meanwhile.
    co_return parseForecast(*answer, location, Clock::instance().now());
}

// Makes a single attempt. On nullopt WeatherState leaves its places as they were.
QCoro::Task<std::optional<WeatherLocation>> WeatherService::detectLocationByIp()
{
    const std::optional<Json> answer = co_await getJson(ipLocationUrl());
    if (!answer)
        co_return std::nullopt;
    co_return parseIpLocation(*answer);
}

} // namespace tesk
