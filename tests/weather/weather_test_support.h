#pragma once

// Shared by the weather tests: a real preference file, virtual time in Madrid's zone,
// the terms accepted, and one loopback server standing in for the forecast, geocoding
// and IP geolocation services.

#include "shell/app/terms_service.h"
#include "platform/async/clock.h"
#include "platform/json/json.h"
#include "weather/weather_endpoints.h"
#include "support/loopback_server.h"
#include "support/scoped_preferences.h"
#include "support/scoped_time_zone.h"
#include "support/wait.h"

#include <QByteArray>
#include <QDateTime>

#include <gtest/gtest.h>

#include <optional>

namespace tesk::testing {

// The weather tests read local times in Madrid.
class ScopedWeatherZone : public ScopedTimeZone {
public:
    ScopedWeatherZone() : ScopedTimeZone("Europe/Madrid") {}
};

// The current values of a canned forecast answer.
struct CannedWeather {
    double tempF = 60;
    int code = 0;
    double windMph = 5;
    double precipitation = 0;
    int humidity = 60;
    int isDay = 1;
};

inline Json forecastAnswer(const CannedWeather &w)
{
    Json current = Json::object();
    current["temperature_2m"] = w.tempF;
    current["apparent_temperature"] = w.tempF - 1;
    current["weathercode"] = w.code;
    current["windspeed_10m"] = w.windMph;
    current["precipitation"] = w.precipitation;
    current["is_day"] = w.isDay;
    current["relative_humidity_2m"] = w.humidity;
    Json answer = Json::object();
    answer["utc_offset_seconds"] = 3600;
    answer["current"] = current;
    return answer;
}

inline testing::Reply jsonReply(const Json &answer)
{
    return testing::Reply::json(json::dump(answer));
}

class WeatherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 10 March 2026, 14:30 in Madrid (one hour ahead of UTC).
        clock->setWallTime(QDateTime(QDate(2026, 3, 10), QTime(13, 30), Qt::UTC));
        prefs->setInt(TermsService::kAcceptedVersionKey, 1);
        pointServicesAt(server.baseUrl());
    }

    void pointServicesAt(const QString &base)
    {
        prefs->setString(WeatherEndpoints::kForecastBaseKey, base);
        prefs->setString(WeatherEndpoints::kGeocodingBaseKey, base);
        prefs->setString(WeatherEndpoints::kIpLocationBaseKey, base);
    }

    // Runs a task to its end on the real event loop (the peers answer in real time).
    template <typename T>
    T wait(QCoro::Task<T> task)
    {
        return testing::waitFor(std::move(task));
    }

    ScopedWeatherZone zone;
    ScopedManualClock clock;
    ScopedPreferences prefs;
    LoopbackServer server;
};

} // namespace tesk::testing
