/*
 * Formats temperatures as whole degrees and looks up the glyph for the current conditions.
 */
#include "weather/weather_data.h"

#include "weather/weather_codes.h"

#include <cmath>

namespace tesk {

QString WeatherData::roundedText(double value)
{
    const double rounded = std::round(value); // halves away from zero
    // -0.4 rounds to negative zero and prints as "0", without a sign; -2.5 prints as "-3".
    return QString::number(qint64(rounded == 0 ? 0 : rounded));
}

QString WeatherData::temp(bool useFahrenheit) const
{
    return useFahrenheit ? roundedText(tempF) + QStringLiteral("°F") : roundedText(tempC) + QStringLiteral("°C");
}

QString WeatherData::iconName() const
{
    return WeatherCodes::iconName(weatherCode, isDay);
}

} // namespace tesk
