#include "support/stall_meter.h"

#include <QThread>

#include <cstdlib>
#include <ctime>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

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

// The time the calling thread has waited ready to run for a processor, in ns: the second
// number of its schedstat ("run_ns wait_ns slices"); 0 where the system does not say.
qint64 waitedNs(int schedstat)
{
#ifdef Q_OS_LINUX
    char text[128];
    const ssize_t got = schedstat < 0 ? -1 : ::pread(schedstat, text, sizeof text - 1, 0);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    char *at = nullptr;
    std::strtoll(text, &at, 10);
    return std::strtoll(at, nullptr, 10);
#else
    Q_UNUSED(schedstat);
    return 0;
#endif
}

constexpr qint64 kStealEveryNs = 2'000'000;
// The system books a processor's stolen time at its next clock tick (4 ms at 250 Hz).
constexpr qint64 kStealBookedWithinNs = 4'000'000;

} // namespace

StallMeter::StallMeter()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &StallMeter::tick);
}

StallMeter::~StallMeter()
{
#ifdef Q_OS_LINUX
    if (m_schedstat >= 0)
        ::close(m_schedstat);
#endif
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
    m_stealAtGapStart.clear();
    m_openGap = 0;
    if (m_keepOverNs > 0) {
#ifdef Q_OS_LINUX
        // Opened by the measured thread: "thread-self" is the thread that opens it.
        if (m_schedstat < 0)
            m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
#endif
        m_lastWaitNs = waitedNs(m_schedstat);
        m_stealSampledNs = m_lastMonotonicNs;
        if (!m_steal)
            m_steal = std::make_unique<HostSteal>();
        m_stealSampledMs = m_steal->ms(&m_softIrqSampledMs);
    }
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
        const qint64 waited = waitedNs(m_schedstat);
        if (monotonic - m_lastMonotonicNs >= m_keepOverNs) {
            m_gaps.push_back(Gap{m_lastMonotonicNs, monotonic, busy - m_lastBusyNs, waited - m_lastWaitNs});
            m_stealAtGapStart.push_back({m_stealSampledMs, m_softIrqSampledMs});
        }
        m_lastMonotonicNs = monotonic;
        m_lastWaitNs = waited;
        sampleSteal(monotonic, false);
    }
    m_lastBusyNs = busy;
    ++m_ticks;
}

void StallMeter::sampleSteal(qint64 monotonicNs, bool closeAll)
{
    if (!closeAll && monotonicNs - m_stealSampledNs < kStealEveryNs)
        return;
    m_stealSampledNs = monotonicNs;
    m_stealSampledMs = m_steal->ms(&m_softIrqSampledMs);
    for (; m_openGap < m_gaps.size(); ++m_openGap) {
        if (!closeAll && m_gaps[m_openGap].toNs + kStealBookedWithinNs > monotonicNs)
            break;
        const auto [stolen, softIrq] = m_stealAtGapStart[m_openGap];
        if (stolen >= 0 && m_stealSampledMs >= 0)
            m_gaps[m_openGap].stolenMs = m_stealSampledMs - stolen;
        if (softIrq >= 0 && m_softIrqSampledMs >= 0)
            m_gaps[m_openGap].softIrqMs = m_softIrqSampledMs - softIrq;
    }
}

void StallMeter::stop()
{
    m_timer.stop();
    tick();
    if (m_keepOverNs > 0 && m_openGap < m_gaps.size()) {
        // The last gaps' stolen time is booked at the next clock tick.
        QThread::usleep(quint64(kStealBookedWithinNs / 1000));
        sampleSteal(nowNs(CLOCK_MONOTONIC), true);
    }
}

} // namespace tesk::testing
