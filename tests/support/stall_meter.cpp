#include "support/stall_meter.h"

#include <ctime>

namespace tesk::testing {

namespace {

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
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
    m_timer.start();
}

void StallMeter::tick()
{
    const qint64 now = m_clock.elapsed();
    m_longest = qMax(m_longest, now - m_last);
    m_last = now;
    const qint64 busy = threadCpuNs();
    m_longestBusyNs = qMax(m_longestBusyNs, busy - m_lastBusyNs);
    m_lastBusyNs = busy;
    ++m_ticks;
}

void StallMeter::stop()
{
    m_timer.stop();
    tick();
}

} // namespace tesk::testing
