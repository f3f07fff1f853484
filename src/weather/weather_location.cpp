/*
 * Converts a place to and from JSON and builds the texts made from it: the display name, a key
 * from its coordinates and a coordinate written in full. fromJson accepts what toJson writes and
 * returns nothing when a member has the wrong type.
 */
#include "weather/weather_location.h"

#include <charconv>
#include <cmath>

namespace tesk {

namespace {

// A member that may be missing or null (the fallback) but must otherwise be a string.
bool readTextOrEmpty(const Json &object, const char *key, QString &out)
{
    // False means a wrong type only; a missing or null member succeeds with an empty string.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out.clear();
        return true;
    }
    if (!it->is_string())
        return false;
    out = json::qstr(it->get<std::string>());
    return true;
}

} // namespace

QString WeatherLocation::displayName() const
{
    const QString separator = QStringLiteral(" \u00B7 ");
    if (!region.isEmpty())
        return name + QStringLiteral(", ") + region + separator + country;
    return name + separator + country;
}

Json WeatherLocation::toJson() const
{
    Json object = Json::object();
    object["name"] = json::str(name);
    object["region"] = json::str(region);
    object["country"] = json::str(country);
    object["latitude"] = latitude;
    object["longitude"] = longitude;
    object["isAutoDetected"] = isAutoDetected;
    return object;
}

// Name and both coordinates are required, and whole numbers are accepted as coordinates. A missing
// or null isAutoDetected keeps the member's default.
std::optional<WeatherLocation> WeatherLocation::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    WeatherLocation place;
    const auto name = value.find("name");
    const auto latitude = value.find("latitude");
    const auto longitude = value.find("longitude");
    if (name == value.end() || !name->is_string() || latitude == value.end() || !latitude->is_number()
        || longitude == value.end() || !longitude->is_number())
        return std::nullopt;
    place.name = json::qstr(name->get<std::string>());
    place.latitude = latitude->get<double>();
    place.longitude = longitude->get<double>();
    if (!readTextOrEmpty(value, "region", place.region) || !readTextOrEmpty(value, "country", place.country))
        return std::nullopt;
    if (const auto flag = value.find("isAutoDetected"); flag != value.end() && !flag->is_null()) {
        if (!flag->is_boolean())
            return std::nullopt;
        place.isAutoDetected = flag->get<bool>();
    }
    return place;
}

// 40.4168 and -3.7038 give "40.42_-3.70", so places that round to the same two decimals share a
// key.
QString WeatherLocation::keyOf(double latitude, double longitude)
{
    // printf rounds from the binary value itself, as the key's rule asks.
    return QString::asprintf("%.2f_%.2f", latitude, longitude);
}

// Writes the fewest digits that read back as the same double, without an exponent: 40.4168 stays
// as it is and 40 becomes "40.0".
QString shortestCoordinateText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Large enough for fixed notation at its longest: the largest double has 309 digits, and the
    // smallest needs over 320 characters.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace tesk
