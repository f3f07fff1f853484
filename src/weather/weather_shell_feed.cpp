/*
 * Pushes a provider's weather into the shell: the display flags, the active place's temperature
 * and icon, and the number of alerts with whether one is extreme. Data flows one way, from
 * provider to ShellWeather, and each update sends the full state again.
 */
#include "weather/weather_shell_feed.h"

#include "shell/ui/shell_weather.h"
#include "weather/weather_state.h"

namespace tesk {

void WeatherShellFeed::show(const WeatherState &provider)
{
    ShellWeather &shell = ShellWeather::instance();
    shell.setFlags(provider.useFahrenheit(), provider.use24h());
    if (const std::optional<WeatherData> current = provider.currentWeather())
        shell.setCurrent(ShellWeather::Current{current->tempF, current->tempC, current->icon, current->iconName()});
    else
        shell.setCurrent(std::nullopt);
    const QList<WeatherAlert> alerts = provider.activeAlerts();
    const bool extreme =
            std::any_of(alerts.cbegin(), alerts.cend(), [](const WeatherAlert &alert) { return alert.isExtreme(); });
    shell.setAlerts(int(alerts.size()), extreme);
}

void WeatherShellFeed::follow(WeatherState &provider)
{
    WeatherState *source = &provider;
    const auto update = [source] { show(*source); };
    // ShellWeather is the context object, so the connection ends when either side is destroyed.
    QObject::connect(source, &WeatherState::changed, &ShellWeather::instance(), update);
    QObject::connect(source, &WeatherState::loaded, &ShellWeather::instance(), update);
    show(provider);
}

} // namespace tesk
