/*
 * Stamps timing text with the age of one shared clock and logs it at info level.
 */
#include "platform/debug/perf_log.h"

Q_LOGGING_CATEGORY(teskPerf, "tesk.perf")

namespace tesk {

namespace {
QElapsedTimer &since()
{
    // The first call starts the clock, so the first line reads about +0ms.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}
} // namespace

qint64 PerfLog::sinceStartMs()
{
    return since().elapsed();
}

void PerfLog::_emit(const QString &text)
{
    try {
        const QString line = QLatin1Char('+') + QString::number(sinceStartMs()) + QStringLiteral("ms ") + text;
        qCInfo(teskPerf).noquote() << line;
    } catch (...) {
        // Timing lines are best effort.
    }
}

void PerfLog::log(const QString &label, const QElapsedTimer &stopwatch)
{
    // A stopwatch never started counts as 0, because elapsed() is undefined on an invalid timer.
    _emit(label + QStringLiteral(": ") + QString::number(stopwatch.isValid() ? stopwatch.elapsed() : 0)
         + QStringLiteral(" ms"));
}

} // namespace tesk
