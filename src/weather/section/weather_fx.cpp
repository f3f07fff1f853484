/*
 * Picks an effect kind from the words of a weather condition, and a background colour pair from a
 * kind and the time of day. Both are lookups in static tables that keep nothing between calls, so
 * equal input gives equal output.
 */
#include "weather/section/weather_fx.h"

#include <QStringList>

#include <array>

namespace tesk {

WeatherFx weatherFxFromCondition(const QString &condition)
{
    struct Words {
        WeatherFx kind;
        QStringList words;
    };
    // Row order is the priority: "tormenta con lluvia" matches "torment" here and never reaches
    // the rain row. Entries are matched as substrings, so stems such as "nubl" cover several
    // endings, and they have to be lower case like the text.
    static const std::array<Words, 7> table = {{
        {WeatherFx::storm, {QStringLiteral("torment"), QStringLiteral("storm"), QStringLiteral("rayo"), QStringLiteral("thunder")}},
        {WeatherFx::snow, {QStringLiteral("nieve"), QStringLiteral("snow"), QStringLiteral("copo"), QStringLiteral("nevada")}},
        {WeatherFx::drizzle, {QStringLiteral("llovizna"), QStringLiteral("drizzle"), QStringLiteral("garúa"), QStringLiteral("garua")}},
        {WeatherFx::rain, {QStringLiteral("lluvia"), QStringLiteral("rain"), QStringLiteral("chubasco"), QStringLiteral("lluvioso")}},
        {WeatherFx::wind, {QStringLiteral("viento"), QStringLiteral("wind"), QStringLiteral("ventoso"), QStringLiteral("ráfaga"), QStringLiteral("rafaga")}},
        {WeatherFx::fog, {QStringLiteral("niebla"), QStringLiteral("fog"), QStringLiteral("húmed"), QStringLiteral("humed"), QStringLiteral("bruma"), QStringLiteral("neblina"), QStringLiteral("mist")}},
        {WeatherFx::clouds, {QStringLiteral("nubl"), QStringLiteral("cloud"), QStringLiteral("cubierto"), QStringLiteral("overcast")}},
    }};
    const QString text = condition.toLower();
    for (const Words &row : table)
        for (const QString &word : row.words)
            if (text.contains(word))
                return row.kind;
    // Empty text ends up here too, since it contains none of the words.
    return WeatherFx::clear;
}

WeatherGradientColors weatherGradient(WeatherFx kind, bool isDay)
{
    // Day pair, then night pair, per kind in the enum's order.
    static const QRgb colors[kWeatherFxCount][4] = {
        {0xFF12243F, 0xFF1E3A5F, 0xFF030A16, 0xFF0B1424}, // clear
        {0xFF1A2433, 0xFF2B3645, 0xFF0A0F18, 0xFF141C29}, // clouds
        {0xFF222A33, 0xFF333D47, 0xFF0F141B, 0xFF1A222C}, // fog
        {0xFF101F33, 0xFF1B3147, 0xFF050C16, 0xFF0D1726}, // drizzle
        {0xFF0C1726, 0xFF16283D, 0xFF03070E, 0xFF0A131F}, // rain
        {0xFF1B2A3D, 0xFF324863, 0xFF0D1624, 0xFF192538}, // snow
        {0xFF080D17, 0xFF1A1530, 0xFF02040A, 0xFF0C0A1A}, // storm
        {0xFF13202E, 0xFF243646, 0xFF08101A, 0xFF121B27}, // wind
    };
    // The kind's number is the row index and isn't checked, so a new kind needs its row at the
    // same position: snow is 5 and takes the sixth row.
    const QRgb *row = colors[int(kind)];
    return isDay ? WeatherGradientColors{QColor::fromRgba(row[0]), QColor::fromRgba(row[1])}
                 : WeatherGradientColors{QColor::fromRgba(row[2]), QColor::fromRgba(row[3])};
}

} // namespace tesk
