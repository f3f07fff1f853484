#pragma once

#include "support/host_steal.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

namespace tesk::testing {

// Measures how long the event loop of the current thread is kept from running:
// a 1 ms heartbeat timer records the longest gap between its ticks while running.
// Used by tests and benchmarks around jobs that must not stall the UI thread.
// On a machine busy with other work a gap can also be time the thread waited for a
// processor; `longestBusyMs` is the most processor time the thread itself spent
// between two heartbeats, the part of a stall the measured code is answerable for.
class StallMeter : public QObject {
public:
    StallMeter();
    ~StallMeter() override;
    void start();
    void stop();
    // Longest gap between two heartbeats (or start/stop and a heartbeat), in ms.
    qint64 longestGapMs() const { return m_longest; }
    // Most processor time of this thread between two heartbeats, in ms.
    double longestBusyMs() const { return double(m_longestBusyNs) / 1e6; }
    int ticks() const { return m_ticks; }
    // A stall seen: CLOCK_MONOTONIC nanoseconds of the heartbeats around it (the clock
    // `perf record -k CLOCK_MONOTONIC` stamps its samples with), the thread's processor
    // time between them, the time it was ready to run but waited for a processor, and
    // the processor time the host took from the run's processors meanwhile (HostSteal;
    // -1 unknown). The host's share is read every 2 ms and the system books it at its
    // next clock tick, so it covers from up to 2 ms before the gap to 4 ms after it.
    struct Gap {
        qint64 fromNs = 0;
        qint64 toNs = 0;
        qint64 busyNs = 0;
        qint64 waitNs = 0;
        double stolenMs = -1;
        // The run's processors' deferred interrupt work over the same span (HostSteal).
        double softIrqMs = -1;
    };
    // Keeps every gap of at least `ms` from the next start on (0: none, the default).
    void keepGapsOver(qint64 ms) { m_keepOverNs = ms * 1'000'000; }
    const std::vector<Gap> &gaps() const { return m_gaps; }

private:
    void tick();
    // Reads the host's share every 2 ms; closes the gaps whose span it now covers.
    void sampleSteal(qint64 monotonicNs, bool closeAll);
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_lastBusyNs = 0;
    qint64 m_longestBusyNs = 0;
    int m_ticks = 0;
    qint64 m_lastMonotonicNs = 0;
    qint64 m_keepOverNs = 0;
    std::vector<Gap> m_gaps;
    // With gaps kept: this thread's wait for a processor (its schedstat) and the host's share.
    int m_schedstat = -1;
    qint64 m_lastWaitNs = 0;
    std::unique_ptr<HostSteal> m_steal;
    qint64 m_stealSampledNs = 0;
    double m_stealSampledMs = -1;
    double m_softIrqSampledMs = -1;
    // The host's share and the interrupt work when each kept gap began; gaps from
    // m_openGap on wait for theirs at the end.
    std::vector<std::pair<double, double>> m_stealAtGapStart;
    size_t m_openGap = 0;
};

} // namespace tesk::testing
