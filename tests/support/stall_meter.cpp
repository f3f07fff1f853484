#include "support/stall_meter.h"

#include <ctime>

namespace tesk::testing {

namespace {

qint64 nowNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

qint64 threadCpuNs()
{
    return nowNs(CLOCK_THREAD_CPUTIME_ID);
}

} // namespace

StallMeter::StallMeter()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &StallMeter::tick);
}

void StallMeter::start()
{
    m_longest = 0;
    m_ticks = 0;
    m_clock.start();
    m_last = 0;
    m_longestBusyNs = 0;
    m_lastBusyNs = threadCpuNs();
    m_lastMonotonicNs = nowNs(CLOCK_MONOTONIC);
    m_gaps.clear();
    m_timer.start();
}

void StallMeter::tick()
{
    const qint64 now = m_clock.elapsed();
    m_longest = qMax(m_longest, now - m_last);
    m_last = now;
    const qint64 busy = threadCpuNs();
    m_longestBusyNs = qMax(m_longestBusyNs, busy - m_lastBusyNs);
    if (m_keepOverNs > 0) {
        const qint64 monotonic = nowNs(CLOCK_MONOTONIC);
        if (monotonic - m_lastMonotonicNs >= m_keepOverNs)
            m_gaps.push_back(Gap{m_lastMonotonicNs, monotonic, busy - m_lastBusyNs});
        m_lastMonotonicNs = monotonic;
    }
    m_lastBusyNs = busy;
    ++m_ticks;
}

void StallMeter::stop()
{
    m_timer.stop();
    tick();
}

} // namespace tesk::testing
