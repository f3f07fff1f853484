/*
 * Holds the weather reading, display flags and alert state in one shared object for QML. Each
 * setter stores its values and emits changed() even when they are the same; temperatureText() is
 * worked out on each read, so it follows both the reading and the unit flag.
 */
#include "shell/ui/shell_weather.h"

#include <QJSEngine>

#include <cmath>

namespace tesk {

ShellWeather::ShellWeather(QObject *parent) : QObject(parent) {}

ShellWeather &ShellWeather::instance()
{
    static ShellWeather *weather = new ShellWeather(nullptr);
    return *weather;
}

ShellWeather *ShellWeather::create(QQmlEngine *, QJSEngine *)
{
    // C++ callers share this object through instance(), so the engine must not delete it.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

QString ShellWeather::temperatureText() const
{
    if (!m_current)
        return {};
    const double value = m_useFahrenheit ? m_current->temperatureFahrenheit : m_current->temperatureCelsius;
    // Halves round away from zero, so -2.5 shows as -3. The integer cast also turns -0.4 into "0"
    // rather than "-0".
    return QString::number(qint64(std::round(value))) + (m_useFahrenheit ? QStringLiteral("°F") : QStringLiteral("°C"));
}

void ShellWeather::setCurrent(std::optional<Current> current)
{
    m_current = std::move(current);
    emit changed();
}

void ShellWeather::setFlags(bool useFahrenheit, bool use24h)
{
    m_useFahrenheit = useFahrenheit;
    m_use24h = use24h;
    emit changed();
}

void ShellWeather::setAlerts(int count, bool anyExtreme)
{
    m_alerts = count;
    m_extreme = anyExtreme;
    emit changed();
}

} // namespace tesk
