#pragma once

// A held key and a screen's opening measured on the UI thread: the event loop's gaps,
// the host's steal and the UI thread's own work in each, and the frames drawn meanwhile.
#include "setup.h"

namespace tesk::bench::vod {

// The frames of a hold, CLOCK_MONOTONIC ns: when each frame's synchronisation began
// and ended (the UI thread waits for it) and when the frame was swapped, so a frame's
// synchronisation and drawing can be set against the UI thread's gaps. Written by the thread that draws, read
// once the hold is over; the handlers share its ownership, as one may still be running
// when they are disconnected.
struct FrameLog {
    struct Frame {
        qint64 syncNs = 0;
        qint64 syncedNs = 0;
        qint64 swappedNs = 0;
    };
    std::vector<Frame> frames = std::vector<Frame>(1 << 14);
    std::atomic<size_t> count{0};
    qint64 syncNs = 0;
    qint64 syncedNs = 0;

    static std::shared_ptr<FrameLog> attach(QQuickWindow &window, std::vector<QMetaObject::Connection> &connections)
    {
        auto log = std::make_shared<FrameLog>();
        connections.push_back(QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window,
                                               [log] { log->syncNs = monotonicNs(); }, Qt::DirectConnection));
        connections.push_back(QObject::connect(&window, &QQuickWindow::afterSynchronizing, &window,
                                               [log] { log->syncedNs = monotonicNs(); }, Qt::DirectConnection));
        connections.push_back(QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [log] {
            const size_t at = log->count.load(std::memory_order_relaxed);
            if (at < log->frames.size() && log->syncNs > 0 && log->syncedNs > 0) {
                log->frames[at] = Frame{log->syncNs, log->syncedNs, monotonicNs()};
                log->count.store(at + 1, std::memory_order_release);
            }
        }, Qt::DirectConnection));
        return log;
    }
    // Of the frame most within [fromNs, toNs] (from its synchronisation's start to its
    // swap): its synchronisation, its drawing and how much of it fell in the span, in ms
    // (all 0 when none).
    struct InGap {
        double syncMs = 0;
        double drawMs = 0;
        double insideMs = 0;
    };
    InGap mostIn(qint64 fromNs, qint64 toNs) const
    {
        InGap most;
        const size_t shown = count.load(std::memory_order_acquire);
        for (size_t i = 0; i < shown; ++i) {
            const Frame &frame = frames[i];
            const double inside = double(std::min(toNs, frame.swappedNs) - std::max(fromNs, frame.syncNs)) / 1e6;
            if (inside > most.insideMs)
                most = {double(frame.syncedNs - frame.syncNs) / 1e6, double(frame.swappedNs - frame.syncedNs) / 1e6,
                        inside};
        }
        return most;
    }
};

struct HeldKey {
    std::vector<double> handlerMs;
    qint64 longestGapMs = 0;
    double longestBusyMs = 0;
    int mostAlive = 0;
    double stolenMs = -1;
    // The hold's event-loop gaps of 5 ms and more, each with the host's share over it.
    std::vector<testing::StallMeter::Gap> gaps;
    qint64 startNs = 0;
    std::shared_ptr<FrameLog> frames;
};

// Under this much host steal over a gap's span (summed over the run's processors) a gap
// counts as the machine's own. The system books steal in 10 ms units per processor:
// under 10 is no unit booked on any processor, the finest "the host took nothing" it
// can say, while a gap over 33 ms with a unit booked may owe 10 ms or more to the host.
inline constexpr double kHostFreeStealMs = 10;

// The gaps of a hold, host steal told apart: `<key>_stall_clean_ms` the longest gap
// whose span the host took (almost) nothing from, `<key>_stall_steal_ms` the host's share
// over the longest gap, `<key>_gaps_over_33` how many gaps went over 33 ms and
// `<key>_gaps_over_33_clean` how many of those without the host. The five longest are
// printed with the host's share, the UI thread's own work, its wait for a processor, the
// rest of the gap (asleep: the frame hand-over, or off a processor the host took) and
// the frame most within it, synchronised and drawn.
inline void reportGaps(benchmark::State &state, const QString &key, const HeldKey &held)
{
    std::vector<testing::StallMeter::Gap> gaps = held.gaps;
    const auto spanMs = [](const testing::StallMeter::Gap &gap) { return double(gap.toNs - gap.fromNs) / 1e6; };
    const auto hostFree = [](const testing::StallMeter::Gap &gap) {
        return gap.stolenMs >= 0 && gap.stolenMs < kHostFreeStealMs;
    };
    std::sort(gaps.begin(), gaps.end(), [&](const auto &a, const auto &b) { return spanMs(a) > spanMs(b); });
    double clean = 0;
    int over = 0;
    int overClean = 0;
    for (const testing::StallMeter::Gap &gap : gaps) {
        if (hostFree(gap))
            clean = std::max(clean, spanMs(gap));
        if (spanMs(gap) > 33) {
            ++over;
            overClean += hostFree(gap) ? 1 : 0;
        }
    }
    const auto counter = [&](const char *name) { return (key + QLatin1String(name)).toStdString(); };
    state.counters[counter("_stall_clean_ms")] = clean;
    state.counters[counter("_stall_steal_ms")] = gaps.empty() ? 0 : gaps.front().stolenMs;
    state.counters[counter("_gaps_over_33")] = over;
    state.counters[counter("_gaps_over_33_clean")] = overClean;
    for (size_t i = 0; i < std::min<size_t>(5, gaps.size()); ++i) {
        const testing::StallMeter::Gap &gap = gaps[i];
        const double busy = double(gap.busyNs) / 1e6;
        const double waited = double(gap.waitNs) / 1e6;
        const FrameLog::InGap frame = held.frames->mostIn(gap.fromNs, gap.toNs);
        std::fprintf(stderr,
                     "%s gap %zu: %.1f ms at %.3f s into the hold: host steal %.0f ms, UI thread work %.1f ms "
                     "(interrupt work on the run's processors %.0f ms), waiting for a processor %.1f ms, asleep or "
                     "stolen %.1f ms; a frame synchronised for %.1f ms and drawn for %.1f ms, %.1f ms of it in the "
                     "gap\n",
                     qPrintable(key), i + 1, spanMs(gap), double(gap.fromNs - held.startNs) / 1e9, gap.stolenMs, busy,
                     gap.softIrqMs, waited, spanMs(gap) - busy - waited, frame.syncMs, frame.drawMs, frame.insideMs);
    }
}

// A hold's figures under `key`: `<key>_p50_ms` and `<key>_p99_ms` per handled press,
// `<key>_stall_ms` the longest event-loop gap, `<key>_busy_ms` the most UI-thread work
// in one gap, `<key>_stolen_ms` the host's steal over the hold, then reportGaps.
inline void reportHold(benchmark::State &state, const std::string &key, const HeldKey &held)
{
    state.counters[key + "_p50_ms"] = percentile(held.handlerMs, 0.5);
    state.counters[key + "_p99_ms"] = percentile(held.handlerMs, 0.99);
    state.counters[key + "_stall_ms"] = double(held.longestGapMs);
    state.counters[key + "_busy_ms"] = held.longestBusyMs;
    state.counters[key + "_stolen_ms"] = held.stolenMs;
    reportGaps(state, QString::fromStdString(key), held);
}

// `repeats` presses of `key` 33 ms apart, the first a press and the rest auto-repeats.
inline HeldKey holdKey(Mounted &shown, int key, int repeats, const std::function<int()> &position)
{
    HeldKey held;
    // A mark for a profiler attached to the run: the held key starts now.
    std::fprintf(stderr, "holding key %d for %d repeats\n", key, repeats);
    profilerMark("hold-start");
    const double stolenAtStart = testing::stolenMs();
    testing::StallMeter stalls;
    stalls.keepGapsOver(5);
    std::vector<QMetaObject::Connection> frameConnections;
    held.frames = FrameLog::attach(shown.window, frameConnections);
    held.startNs = monotonicNs();
    stalls.start();
    QEventLoop loop;
    QTimer pace;
    pace.setInterval(33);
    int presses = 0;
    QObject::connect(&pace, &QTimer::timeout, &loop, [&] {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), presses > 0);
        const int before = position();
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::sendEvent(&shown.window, &press);
        if (position() != before)
            held.handlerMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (presses % 25 == 0)
            held.mostAlive = std::max(held.mostAlive, testing::aliveNamed(shown.view.get(), QStringLiteral("posterCard")));
        if (++presses >= repeats)
            loop.quit();
    });
    // With TESK_BENCH_MARKS, the longest gaps of the event loop (over 33 ms) and those
    // where the UI thread itself was busy over 20 ms are marked for a profiler: where
    // each ended, how long it was and the UI thread's processor time within it.
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QElapsedTimer sinceTick;
    sinceTick.start();
    double cpuAtTick = threadCpuMs();
    if (qEnvironmentVariableIntValue("TESK_BENCH_MARKS") > 0)
        QObject::connect(&heartbeat, &QTimer::timeout, &loop, [&sinceTick, &cpuAtTick] {
            const double cpu = threadCpuMs();
            const double busy = cpu - cpuAtTick;
            cpuAtTick = cpu;
            if (const qint64 gap = sinceTick.restart(); gap > 33 || busy > 20)
                profilerMark(qPrintable(QStringLiteral("gap-end %1ms busy %2ms").arg(gap).arg(busy, 0, 'f', 1)));
        });
    heartbeat.start();
    pace.start();
    loop.exec();
    heartbeat.stop();
    stalls.stop();
    held.longestGapMs = stalls.longestGapMs();
    held.longestBusyMs = stalls.longestBusyMs();
    held.gaps = stalls.gaps();
    for (const QMetaObject::Connection &connection : frameConnections)
        QObject::disconnect(connection);
    if (const double stolen = testing::stolenMs(); stolen >= 0 && stolenAtStart >= 0)
        held.stolenMs = stolen - stolenAtStart;
    return held;
}

// The event-loop gaps of an opening (a row's screen up to the frame that first draws its
// posters, a page, a series' seasons): the longest is printed with the host's steal
// over it, the UI thread's work in it and the frame most within it (with a render
// thread, the UI thread waits at a frame's hand-over while the frame before is still
// drawn).
class OpeningGaps {
public:
    explicit OpeningGaps(QQuickWindow &window) : m_window(window) { m_meter.keepGapsOver(5); }
    void start()
    {
        m_frames = FrameLog::attach(m_window, m_connections);
        m_startNs = monotonicNs();
        m_meter.start();
    }
    // Ends the span; prints its longest gap, labelled `what`, and returns its length (ms).
    double stop(const QString &what)
    {
        m_meter.stop();
        for (const QMetaObject::Connection &connection : m_connections)
            QObject::disconnect(connection);
        m_connections.clear();
        const std::vector<testing::StallMeter::Gap> &gaps = m_meter.gaps();
        const auto longest = std::max_element(gaps.begin(), gaps.end(), [](const auto &a, const auto &b) {
            return a.toNs - a.fromNs < b.toNs - b.fromNs;
        });
        if (longest != gaps.end()) {
            const FrameLog::InGap frame = m_frames->mostIn(longest->fromNs, longest->toNs);
            std::fprintf(stderr,
                         "%s: longest gap %.1f ms at %.3f s, host steal %.0f ms, UI "
                         "thread work %.1f ms; a frame synchronised for %.1f ms and drawn for %.1f ms, %.1f ms of it "
                         "in the gap; %.3f s in all\n",
                         qPrintable(what), double(longest->toNs - longest->fromNs) / 1e6,
                         double(longest->fromNs - m_startNs) / 1e9, longest->stolenMs, double(longest->busyNs) / 1e6,
                         frame.syncMs, frame.drawMs, frame.insideMs, double(monotonicNs() - m_startNs) / 1e9);
        }
        return double(m_meter.longestGapMs());
    }

private:
    QQuickWindow &m_window;
    testing::StallMeter m_meter;
    std::vector<QMetaObject::Connection> m_connections;
    std::shared_ptr<FrameLog> m_frames;
    qint64 m_startNs = 0;
};

} // namespace tesk::bench::vod
