/*
 * Builds the set of service addresses from build settings, letting a stored preference replace
 * each one independently of the others.
 */
#include "weather/weather_endpoints.h"

#include "build_settings.h"
#include "platform/preferences/preferences.h"

#include <QUrl>

namespace tesk {

namespace {

// Returns the stored address only if it parses strictly, has a host and uses http or https; a
// missing or unusable value gives the fallback.
QString overridden(const Preferences &preferences, const QString &key, const QString &fallback)
{
    const std::optional<QString> stored = preferences.getString(key);
    if (!stored)
        return fallback;
    const QString text = stored->trimmed();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return fallback;
    // One trailing slash is dropped, so an override reads the same with or without it; a path
    // before it is kept.
    return text.endsWith(QLatin1Char('/')) ? text.chopped(1) : text;
}

} // namespace

WeatherEndpoints WeatherEndpoints::builtIn()
{
    return {QStringLiteral(TESK_WEATHER_FORECAST_BASE), QStringLiteral(TESK_WEATHER_GEOCODING_BASE),
            QStringLiteral(TESK_WEATHER_IP_LOCATION_BASE)};
}

WeatherEndpoints WeatherEndpoints::current(const Preferences &preferences)
{
    const WeatherEndpoints defaults = builtIn();
    return {overridden(preferences, kForecastBaseKey, defaults.forecastBase),
            overridden(preferences, kGeocodingBaseKey, defaults.geocodingBase),
            overridden(preferences, kIpLocationBaseKey, defaults.ipLocationBase)};
}

} // namespace tesk
