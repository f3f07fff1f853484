/*
 * Counts image requests, loads and failures and writes one summary line per window of activity,
 * not one per image. A report starts the window timer when none is running; when it fires, flush()
 * emits the totals, zeroes them and drops the timer, so the next report opens a new window.
 */
#include "shell/ui/tesk_image_stats.h"

#include "platform/debug/tesk_perf.h"
#include "platform/async/clock.h"

#include <QJSEngine>

#include <cmath>

namespace tesk {

TeskImageStats::TeskImageStats(QObject *parent) : QObject(parent) {}

TeskImageStats &TeskImageStats::instance()
{
    static TeskImageStats *stats = new TeskImageStats(nullptr);
    return *stats;
}

TeskImageStats *TeskImageStats::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void TeskImageStats::onRequested()
{
    ++m_requested;
    scheduleSummary();
}

void TeskImageStats::onLoaded(qint64 milliseconds)
{
    ++m_loaded;
    m_totalMs += milliseconds;
    m_maxMs = qMax(m_maxMs, milliseconds);
    scheduleSummary();
}

void TeskImageStats::onError()
{
    ++m_failed;
    scheduleSummary();
}

void TeskImageStats::scheduleSummary()
{
    // Events inside the window do not move it.
    if (m_timer)
        return;
    m_timer = Clock::instance().createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &TeskImageStats::flush);
    m_timer->start(kWindowMs);
}

void TeskImageStats::flush()
{
    // The null pointer is what tells scheduleSummary() that no window is open; a finished timer
    // left here would block every later summary.
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    // A window without requests prints nothing and keeps its loads and failures for the next line.
    if (m_requested == 0)
        return;
    // Only loaded images count: 3 loads totalling 100 ms give 33, and no loads give 0 instead of a
    // division by zero.
    const qint64 average = m_loaded == 0 ? 0 : qint64(std::llround(double(m_totalMs) / double(m_loaded)));
    const qint64 pending = m_requested - m_loaded - m_failed;
    TeskPerf::_emit(QStringLiteral("IMG pedidas=%1 cargadas=%2 fallidas=%3 pend=%4 avg=%5ms max=%6ms")
                            .arg(m_requested)
                            .arg(m_loaded)
                            .arg(m_failed)
                            .arg(pending)
                            .arg(average)
                            .arg(m_maxMs));
    m_requested = m_loaded = m_failed = m_totalMs = m_maxMs = 0;
}

} // namespace tesk
