#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace tesk::testing {

// Measures how long the event loop of the current thread is kept from running:
// a 1 ms heartbeat timer records the longest gap between its ticks while running.
// Used by tests and benchmarks around jobs that must not stall the UI thread.
class StallMeter : public QObject {
public:
    StallMeter();
    void start();
    void stop();
    // Longest gap between two heartbeats (or start/stop and a heartbeat), in ms.
    qint64 longestGapMs() const { return m_longest; }
    int ticks() const { return m_ticks; }

private:
    void tick();
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_ticks = 0;
};

} // namespace tesk::testing
