/*
 * Tells a tap from a hold by whether the timer fired before the release. Down arms it, its timeout
 * sets m_fired and runs the callback, and Up reports a tap only for a press that was seen and has
 * not fired.
 */
#include "shell/navigation/ok_hold.h"

#include "platform/async/clock.h"

namespace tesk {

OkHold::OkHold(qint64 holdMs, std::function<void()> onHold, QObject *parent)
    : QObject(parent), m_holdMs(holdMs), m_onHold(std::move(onHold)), m_timer(Clock::instance().createTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, [this] {
        if (!m_down)
            return;
        // Set before the callback, so that a cancel() made inside it is not overwritten
        // afterwards.
        m_fired = true;
        if (m_onHold)
            m_onHold();
    });
}

bool OkHold::tapped(const KeyInput &input)
{
    switch (input.phase) {
    case KeyInput::Phase::Down:
        m_down = true;
        m_fired = false;
        m_timer->stop();
        m_timer->start(m_holdMs);
        return false;
    case KeyInput::Phase::Repeat:
    case KeyInput::Phase::None:
        return false;
    case KeyInput::Phase::Up: {
        m_timer->stop();
        // A release with no press on record, as after cancel(), is no tap.
        const bool tap = m_down && !m_fired;
        m_down = false;
        m_fired = false;
        return tap;
    }
    }
    return false;
}

void OkHold::cancel()
{
    m_timer->stop();
    m_down = false;
    m_fired = false;
}

} // namespace tesk
