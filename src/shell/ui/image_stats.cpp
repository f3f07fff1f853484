/*
 * Gathers image load events into counters and sums up each burst of them in one log line. The
 * event methods update the counters and call scheduleSummary(), which starts a single-shot timer
 * only when none is running. flush() drops that timer and, if any request was counted, writes the
 * line and zeroes the counters.
 */
#include "shell/ui/image_stats.h"

#include "platform/debug/perf_log.h"
#include "platform/async/clock.h"

#include <QJSEngine>

#include <cmath>

namespace tesk {

ImageStats::ImageStats(QObject *parent) : QObject(parent) {}

ImageStats &ImageStats::instance()
{
    static ImageStats *stats = new ImageStats(nullptr);
    return *stats;
}

ImageStats *ImageStats::create(QQmlEngine *, QJSEngine *)
{
    // The engine would otherwise own the returned singleton and delete it on shutdown, while
    // instance() kept handing out the same pointer.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void ImageStats::onRequested()
{
    ++m_requested;
    scheduleSummary();
}

void ImageStats::onLoaded(qint64 milliseconds)
{
    ++m_loaded;
    m_totalMs += milliseconds;
    m_maxMs = qMax(m_maxMs, milliseconds);
    scheduleSummary();
}

void ImageStats::onError()
{
    ++m_failed;
    scheduleSummary();
}

void ImageStats::scheduleSummary()
{
    // Events inside the window do not move it.
    if (m_timer)
        return;
    m_timer = Clock::instance().createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &ImageStats::flush);
    m_timer->start(kWindowMs);
}

void ImageStats::flush()
{
    if (m_timer) {
        // flush() can also be called directly, so the pending timeout is cancelled. deleteLater()
        // is needed because this may run inside the timer's own signal, and the null pointer lets
        // the next event open a window.
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    if (m_requested == 0)
        return;
    // Without loads the average is 0 instead of a division by zero. Halves round up: 2 loads
    // totalling 5 ms give 3.
    const qint64 average = m_loaded == 0 ? 0 : qint64(std::llround(double(m_totalMs) / double(m_loaded)));
    const qint64 pending = m_requested - m_loaded - m_failed;
    PerfLog::_emit(QStringLiteral("IMG pedidas=%1 cargadas=%2 fallidas=%3 pend=%4 avg=%5ms max=%6ms")
                            .arg(m_requested)
                            .arg(m_loaded)
                            .arg(m_failed)
                            .arg(pending)
                            .arg(average)
                            .arg(m_maxMs));
    m_requested = m_loaded = m_failed = m_totalMs = m_maxMs = 0;
}

} // namespace tesk
