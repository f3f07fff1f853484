/*
 * Holds a time reading that is renewed, and announced by a signal, on minute boundaries.
 */
#include "weather/section/weather_hero_clock.h"

#include "platform/async/clock.h"

namespace tesk {

WeatherHeroClock::WeatherHeroClock(QObject *parent) : QObject(parent)
{
    m_now = Clock::instance().now();
    m_timer = Clock::instance().createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, [this] {
        tick();
        if (m_timer->isSingleShot()) {
            m_timer->setSingleShot(false);
            m_timer->start(60'000);
        }
    });
    // At 42,500 ms past the minute this waits 17,500 ms; exactly on the minute it waits 60,000.
    m_timer->start(60'000 - Clock::instance().nowMs() % 60'000);
}

void WeatherHeroClock::tick()
{
    m_now = Clock::instance().now();
    emit ticked();
}

} // namespace tesk
