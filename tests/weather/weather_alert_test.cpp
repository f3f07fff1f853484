/*
 * Checks the warnings that WeatherData::alerts() derives from a reading. titlesFor copies a row's
 * values into a WeatherData and returns the English titles in the order alerts() gave them, so a
 * table can hold readings at and beside the rules' bounds. A second test reads the records
 * themselves, with their texts in both languages. The readings are set directly, so neither JSON
 * nor a server takes part.
 */
#include "weather/weather_data.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

// The defaults raise no alert, as the row "mild" shows, so a row that sets one field tests that
// field alone. A changed default reaches the rows that leave it unset.
struct Values {
    double tempF = 60;
    double windMph = 5;
    double precipitation = 0;
    int humidity = 60;
    int code = 0;
    QString name = QStringLiteral("Madrid");
};

QStringList titlesFor(const Values &v)
{
    WeatherData data;
    data.tempF = v.tempF;
    data.windMph = v.windMph;
    data.precipitation = v.precipitation;
    data.humidity = v.humidity;
    data.weatherCode = v.code;
    data.location.name = v.name;
    QStringList titles;
    for (const WeatherAlert &alert : data.alerts())
        titles << alert.titleEn;
    return titles;
}

TEST(WeatherAlerts, RulesHoldAtTheirBoundsInRuleOrder)
{
    struct Case {
        const char *what;
        Values values;
        QStringList titles;
    };
    // List equality includes order, so the rows with two titles also fix which rule comes first.
    // The bounds differ in kind: 32 °F already freezes, while precipitation of 0.15 stays Heavy
    // Rain and 0.16 gives Flash Flood in its place.
    const QList<Case> cases = {
        {"mild", {}, {}},
        {"code 99, wind 45", {.windMph = 45, .code = 99}, {"Tornado Warning", "Hurricane Warning"}},
        {"code 99 alone", {.code = 99}, {"Tornado Warning"}},
        {"code 95, no rain", {.code = 95}, {"Flash Flood Warning"}},
        {"wind exactly 40", {.windMph = 40, .code = 95}, {"Flash Flood Warning"}},
        {"wind 25", {.windMph = 25}, {"High Wind Advisory"}},
        {"precipitation 0.15", {.precipitation = 0.15}, {"Heavy Rain Warning"}},
        {"precipitation 0.05", {.precipitation = 0.05}, {}},
        {"precipitation 0.16", {.precipitation = 0.16}, {"Flash Flood Warning"}},
        {"32 °F", {.tempF = 32}, {"Freeze Warning"}},
        {"32.1 °F", {.tempF = 32.1}, {}},
        {"95 °F, dry and windy", {.tempF = 95, .windMph = 13, .humidity = 34},
         {"Red Flag Fire Warning", "Excessive Heat Warning"}},
        {"showers", {.code = 81}, {"Severe Thunderstorm Watch"}},
        {"84 °F, humidity 49", {.tempF = 84, .humidity = 49}, {"High Pollen Advisory"}},
        {"84 °F, humidity 50", {.tempF = 84, .humidity = 50}, {}},
        // The length of a place's name says nothing about its air.
        {"Sevilla", {.name = QStringLiteral("Sevilla")}, {}},
        {"empty name", {.name = QString()}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(titlesFor(c.values), c.titles) << c.what;
}

TEST(WeatherAlerts, RecordsCarryBothLanguagesAndTheirSeverity)
{
    WeatherData data;
    data.tempF = 20;
    data.windMph = 30;
    const QList<WeatherAlert> alerts = data.alerts();
    // Stops the test on another count, since the lines below index both records.
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[0].titleEs, QStringLiteral("Alerta de Helada"));
    EXPECT_EQ(alerts[0].textEs, QStringLiteral("Temperaturas bajo cero dañarán cultivos y tuberías externas."));
    EXPECT_EQ(alerts[0].severity, QStringLiteral("extreme"));
    EXPECT_EQ(alerts[0].emoji, QString::fromUtf16(u"\U0001F976"));
    EXPECT_EQ(alerts[1].titleEs, QStringLiteral("Alerta de Vientos Fuertes"));
    EXPECT_EQ(alerts[1].textEn, QStringLiteral("Strong winds expected. Secure loose outdoor objects."));
    EXPECT_EQ(alerts[1].severity, QStringLiteral("common"));
}

} // namespace
} // namespace tesk
