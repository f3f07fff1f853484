#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace tesk {

// One place of the weather section: a city found by the search, or the place of the
// device's public address (the only one marked auto-detected). Immutable value.
struct WeatherLocation {
    QString name;
    QString region;  // "" when the service gives none
    QString country; // the country code as the service gives it; "" when none
    double latitude = 0;
    double longitude = 0;
    bool isAutoDetected = false;

    // "Name, Region · CC", or "Name · CC" without a region.
    QString displayName() const;
    // Same coordinates, exactly (the rule by which places are removed and matched).
    bool sameCoordinates(const WeatherLocation &other) const
    {
        return latitude == other.latitude && longitude == other.longitude;
    }
    bool operator==(const WeatherLocation &other) const = default;

    // The stored and synced form: exactly "name", "region", "country", "latitude",
    // "longitude", "isAutoDetected", in that order.
    Json toJson() const;
    // nullopt unless "name" is a string and "latitude" and "longitude" are numbers;
    // "region" and "country" may be missing or null (""), "isAutoDetected" missing or
    // null (false); a present value of another type makes the read fail.
    static std::optional<WeatherLocation> fromJson(const Json &value);

    // The place's key in the weather map and the sync merge: both coordinates as
    // fixed-point text with two decimals, rounded from the double's exact value
    // ("40.42_-3.70"; a negative value that rounds to zero keeps its sign: "-0.00").
    static QString keyOf(double latitude, double longitude);
    QString key() const { return keyOf(latitude, longitude); }
};

// The shortest decimal text that reads back as the same double, with ".0" on an
// integral value ("40.0", "-3.7"), as the forecast request writes coordinates.
QString shortestCoordinateText(double value);

} // namespace tesk
