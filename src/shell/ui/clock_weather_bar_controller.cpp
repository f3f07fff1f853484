/*
 * Keeps the clock text current from two sources, the process clock's ticks and ShellWeather's
 * change signal, which both lead to redraw(). The repeating timer starts at one second, and a
 * single shot at the next minute slows it to one minute.
 */
#include "shell/ui/clock_weather_bar_controller.h"

#include "platform/async/clock.h"
#include "shell/ui/shell_weather.h"

namespace tesk {

ClockWeatherBarController::ClockWeatherBarController(QObject *parent)
    : QObject(parent), m_timer(Clock::instance().createTimer(this))
{
    connect(m_timer, &ClockTimer::timeout, this, &ClockWeatherBarController::redraw);
    connect(&ShellWeather::instance(), &ShellWeather::changed, this, &ClockWeatherBarController::redraw);
    redraw();
    m_timer->start(1000);
    // Whole seconds to the next minute; the fraction of the current second stays, so the
    // minute ticks land at the same fraction past each minute.
    const int seconds = Clock::instance().now().toLocalTime().time().second();
    // Made at 12:34:20.3, this waits 40 s and fires at 12:35:00.3; at second 0 it waits the full
    // 60 s.
    ClockTimer::singleShot(qint64(60 - seconds) * 1000, this, [this] {
        redraw();
        m_timer->stop();
        m_timer->start(60'000);
    });
}

QString ClockWeatherBarController::formatTime(const QTime &time, bool use24h)
{
    const QString minutes = QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0'));
    if (use24h)
        return QStringLiteral("%1:").arg(time.hour(), 2, 10, QLatin1Char('0')) + minutes;
    // Hours 0 and 12 both leave remainder 0 and show as 12, while 13 shows as 1.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QString::number(hour) + QLatin1Char(':') + minutes
           + (time.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

void ClockWeatherBarController::redraw()
{
    // The 24-hour flag is read on each redraw, so a change of it shows at the next one.
    m_timeText = formatTime(Clock::instance().now().toLocalTime().time(), ShellWeather::instance().use24h());
    emit changed();
}

} // namespace tesk
