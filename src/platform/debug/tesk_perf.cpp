/*
 * Writes timing lines to a log category, each stamped with the milliseconds on one shared clock;
 * log() formats a label with its stopwatch and _emit() adds the stamp.
 */
#include "platform/debug/tesk_perf.h"

Q_LOGGING_CATEGORY(teskPerf, "tesk.perf")

namespace tesk {

namespace {
QElapsedTimer &since()
{
    // Starts on the first call, so the first stamp reads about 0.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}
} // namespace

qint64 TeskPerf::sinceStartMs()
{
    return since().elapsed();
}

void TeskPerf::_emit(const QString &text)
{
    try {
        const QString line = QLatin1Char('+') + QString::number(sinceStartMs()) + QStringLiteral("ms ") + text;
        qCInfo(teskPerf).noquote() << line;
    } catch (...) {
        // Timing lines are best effort.
    }
}

void TeskPerf::log(const QString &label, const QElapsedTimer &stopwatch)
{
    _emit(label + QStringLiteral(": ") + QString::number(stopwatch.isValid() ? stopwatch.elapsed() : 0)
         + QStringLiteral(" ms"));
}

} // namespace tesk
