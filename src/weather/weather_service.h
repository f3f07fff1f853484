#pragma once

#include "platform/json/json.h"
#include "weather/weather_data.h"
#include "weather/weather_location.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// The client of the three outside weather services: the forecast of one place, the
// city search and the place of the device's public address. Stateless: every call
// makes its own request (TLS verified, nothing logged) and never throws; a failure of
// any kind is a null result or an empty list.
class WeatherService {
public:
    static constexpr qint64 kTimeoutMs = 12'000;     // connect, head and body, each
    static constexpr qint64 kMaxBodyBytes = 1 << 20; // 1 MiB
    static constexpr int kMinQueryLength = 2;

    static WeatherService &instance();

    // Places named like the query (trimmed; under 2 characters: none, no request):
    // the Spanish answer, else the English one.
    QCoro::Task<QList<WeatherLocation>> searchCities(QString query);
    // The forecast of `location`, or nullopt.
    QCoro::Task<std::optional<WeatherData>> fetchCurrent(WeatherLocation location);
    // The place of the device's public address (marked auto-detected), or nullopt.
    QCoro::Task<std::optional<WeatherLocation>> detectLocationByIp();

    // The request addresses, for the current endpoints.
    static QString forecastUrl(const WeatherLocation &location);
    static QString searchUrl(const QString &trimmedQuery, const QString &language);
    static QString ipLocationUrl();

    // The answers' readers (pure; the forecast's hourly list is cut at `nowUtc` on the
    // place's clock when the answer gives its offset, else on the device's).
    static std::optional<WeatherData> parseForecast(const Json &answer, const WeatherLocation &location,
                                                    const QDateTime &nowUtc);
    // nullopt when the list cannot be read as a whole (one bad entry drops it).
    static std::optional<QList<WeatherLocation>> parseCities(const Json &answer);
    static std::optional<WeatherLocation> parseIpLocation(const Json &answer);

private:
    QCoro::Task<QList<WeatherLocation>> searchCitiesOnce(QString query, QString language);
    // A JSON object answered with status 200, or nullopt.
    static QCoro::Task<std::optional<Json>> getJson(QString url);
};

} // namespace tesk
