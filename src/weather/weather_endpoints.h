#pragma once

#include <QString>

namespace tesk {

class Preferences;

// Where the three weather services live: build settings (the two forecast services
// over HTTPS, the IP geolocation service over plain HTTP), each replaced by an http
// or https address stored under its preference. Read at every request.
struct WeatherEndpoints {
    static inline const QString kForecastBaseKey = QStringLiteral("tesk.weather.forecast_base");
    static inline const QString kGeocodingBaseKey = QStringLiteral("tesk.weather.geocoding_base");
    static inline const QString kIpLocationBaseKey = QStringLiteral("tesk.weather.ip_location_base");

    QString forecastBase;
    QString geocodingBase;
    QString ipLocationBase;

    static WeatherEndpoints builtIn();
    // The built-in hosts with the stored overrides applied (an override that is not an
    // http or https address with a host is ignored).
    static WeatherEndpoints current(const Preferences &preferences);
};

} // namespace tesk
