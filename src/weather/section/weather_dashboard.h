#pragma once

#include "weather/weather_data.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

namespace tesk {

// What the weather dashboard shows of one forecast, worded for the interface language:
// the hero (place, date, temperature, condition, feels-like, time), three metric chips,
// the hourly rail and the daily panel. Dates and times use United States English.
struct WeatherDashboard {
    QString placeName;
    QString date;
    QString temperature;
    QString iconName;
    QString condition;
    QString feelsLike;
    QString clock;
    QVariantList chips;  // {iconName, label, value}
    QString hourlyTitle;
    QVariantList hourly; // {time, iconName, temperature, chance}
    QString dailyTitle;
    QVariantList daily;  // {label, iconName, range, chance}

    static constexpr int kRailHours = 8;
    static constexpr int kPanelDays = 5;

    // `now` is local time; `language` "es", "en", "pt" or "fr".
    static WeatherDashboard of(const WeatherData &data, bool useFahrenheit, bool use24h, const QString &language,
                               const QDateTime &now);
    // The daily panel's title, by language (not a translated text).
    static QString dailyTitleFor(const QString &language);
    // "TODAY" in the language, for the day that is today.
    static QString todayFor(const QString &language);
    static QString clockText(const QDateTime &time, bool use24h);
};

} // namespace tesk
