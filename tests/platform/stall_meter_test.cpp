#include "support/stall_meter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

// Runs `step` once the meter's heartbeat has ticked `beats` more times, so each stall a
// test makes is a gap of its own between free turns of the loop.
void afterHeartbeats(const StallMeter &meter, int beats, QObject *context, std::function<void()> step)
{
    auto *poll = new QTimer(context);
    const int until = meter.ticks() + beats;
    QObject::connect(poll, &QTimer::timeout, context, [poll, &meter, until, step = std::move(step)] {
        if (meter.ticks() < until)
            return;
        poll->stop();
        poll->deleteLater();
        step();
    });
    poll->start(0);
}

// The stall bounds of the chunked scans rely on the meter: it must see a slice
// that keeps the event loop busy (a meter that never ticks would pass them all).
TEST(StallMeterTest, SeesHowLongTheEventLoopWasKeptBusy)
{
    StallMeter meter;
    meter.start();
    QEventLoop loop;
    // A few free turns, then one slice that holds the loop for 40 ms, then more turns.
    afterHeartbeats(meter, 3, &loop, [&] {
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 40) {
        }
        afterHeartbeats(meter, 3, &loop, [&] { loop.quit(); });
    });
    loop.exec();
    meter.stop();
    EXPECT_GE(meter.longestGapMs(), 40);
    EXPECT_GT(meter.ticks(), 2);
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A held key's report tells a gap the thread spent working from one it spent asleep or
// waiting, and gives each the host's share over its span, once that is booked.
TEST(StallMeterTest, KeepsEachLongGapWithTheThreadsWorkAndTheHostsShare)
{
    StallMeter meter;
    meter.keepGapsOver(20);
    meter.start();
    QEventLoop loop;
    // 40 ms of this thread's own processor time, then 40 ms asleep.
    afterHeartbeats(meter, 3, &loop, [&] {
        const double from = threadCpuMs();
        while (threadCpuMs() - from < 40) {
        }
        afterHeartbeats(meter, 3, &loop, [&] {
            // The stall itself: the thread asleep, not a wait for anything.
            QThread::msleep(40);
            afterHeartbeats(meter, 3, &loop, [&] { loop.quit(); });
        });
    });
    loop.exec();
    meter.stop();
    // A busy machine may add gaps of its own; these two are there whatever else is.
    const std::vector<StallMeter::Gap> &gaps = meter.gaps();
    const auto span = [](const StallMeter::Gap &gap) { return gap.toNs - gap.fromNs; };
    EXPECT_TRUE(std::any_of(gaps.begin(), gaps.end(), [](const StallMeter::Gap &gap) {
        return gap.busyNs >= 40'000'000;
    })) << "the working gap";
    EXPECT_TRUE(std::any_of(gaps.begin(), gaps.end(), [&](const StallMeter::Gap &gap) {
        return span(gap) >= 40'000'000 && gap.busyNs < 20'000'000;
    })) << "the sleeping gap";
    for (const StallMeter::Gap &gap : gaps) {
        EXPECT_LE(gap.waitNs, span(gap));
#ifdef Q_OS_LINUX
        // Booked for every gap, the last too (the host's share comes a clock tick late).
        EXPECT_GE(gap.stolenMs, 0);
        EXPECT_GE(gap.softIrqMs, 0);
#endif
    }
}

} // namespace
} // namespace tesk::testing
