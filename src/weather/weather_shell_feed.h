#pragma once

namespace tesk {

class WeatherState;

// Keeps the shell's view of the weather (the clock pill's temperature and the
// sidebar's alert mark) in step with a provider: after it loads and after every change.
class WeatherShellFeed {
public:
    static void follow(WeatherState &provider);
    // Hands the provider's current state to the shell once.
    static void show(const WeatherState &provider);
};

} // namespace tesk
