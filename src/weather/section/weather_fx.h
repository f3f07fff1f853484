#pragma once

#include <QColor>
#include <QString>

namespace tesk {

// The animated sky of the weather section, chosen from the condition text.
enum class WeatherFx { clear, clouds, fog, drizzle, rain, snow, storm, wind };

inline constexpr int kWeatherFxCount = 8;

// The kind whose words the text contains first, in the order storm, snow, drizzle,
// rain, wind, fog, clouds (lower-cased, Spanish and English words); clear otherwise.
WeatherFx weatherFxFromCondition(const QString &condition);

// The two colours of the section's background (top left, bottom right).
struct WeatherGradientColors {
    QColor topLeft;
    QColor bottomRight;
};
WeatherGradientColors weatherGradient(WeatherFx kind, bool isDay);

} // namespace tesk
