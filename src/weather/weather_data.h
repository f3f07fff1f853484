#pragma once

#include "weather/weather_alert.h"
#include "weather/weather_location.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace tesk {

// One hour of a forecast: its start as the place's local hour (shown as it stands).
struct HourlyForecast {
    QDateTime time;
    double tempF = 0;
    QString icon; // the day form of the code's emoji
    int precipProbability = 0;
    int weatherCode = 0;
};

// One day of a forecast: local midnight of the day.
struct DailyForecast {
    QDateTime date;
    double maxF = 0;
    double minF = 0;
    QString icon; // the day form of the code's emoji
    int precipProbability = 0; // the day's maximum
    int weatherCode = 0;
};

// The forecast of one place. Temperatures are kept in °F as the service sends them;
// wind stays in mph and precipitation in inches whatever unit the user shows.
struct WeatherData {
    static constexpr int kMaxHours = 12;
    static constexpr int kMaxDays = 5;

    WeatherLocation location;
    double tempF = 0;
    double tempC = 0;
    double feelsLikeF = 0;
    double feelsLikeC = 0;
    double windMph = 0;
    double precipitation = 0;
    QString condition;
    QString conditionEs;
    QString icon;
    int weatherCode = 0;
    bool isDay = true;
    int humidity = 0;
    QList<HourlyForecast> hourly;
    QList<DailyForecast> daily;

    static double toCelsius(double fahrenheit) { return (fahrenheit - 32) * 5 / 9; }
    // "73°F" or "-3°C": the rounded value (halves away from zero) and the unit.
    QString temp(bool useFahrenheit) const;
    // A temperature rounded the same way, as text without a unit.
    static QString roundedText(double value);
    // The synthetic alerts of the current values, computed on every read.
    QList<WeatherAlert> alerts() const { return WeatherAlert::alertsFor(*this); }
    // The icon font's glyph of the current conditions.
    QString iconName() const;
};

} // namespace tesk
