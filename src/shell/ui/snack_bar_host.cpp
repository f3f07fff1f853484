#include "shell/ui/snack_bar_host.h"

#include "platform/async/clock.h"

namespace tesk {

SnackBarHost::SnackBarHost(QObject *parent) : QObject(parent) {}

void SnackBarHost::show(const QString &text, int durationMs)
{
    if (m_timer) {
        // Stopped now: until its deletion the replaced message's timer could still
        // fire and hide the new one.
        m_timer->stop();
        m_timer->deleteLater();
    }
    m_timer = Clock::instance().createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &SnackBarHost::clearSnackBars);
    m_timer->start(durationMs);
    m_text = text;
    m_visible = true;
    ++m_serial;
    emit changed();
}

void SnackBarHost::clearSnackBars()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    if (!m_visible)
        return;
    m_visible = false;
    emit changed();
}

} // namespace tesk
