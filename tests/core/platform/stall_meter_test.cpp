#include "support/stall_meter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

// The stall bounds of the chunked scans rely on the meter: it must see a slice
// that keeps the event loop busy (a meter that never ticks would pass them all).
TEST(StallMeterTest, SeesHowLongTheEventLoopWasKeptBusy)
{
    StallMeter meter;
    meter.start();
    QEventLoop loop;
    // A few free turns, then one slice that holds the loop for 40 ms, then more turns.
    QTimer::singleShot(5, &loop, [] {
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 40) {
        }
    });
    QTimer::singleShot(60, &loop, &QEventLoop::quit);
    loop.exec();
    meter.stop();
    EXPECT_GE(meter.longestGapMs(), 40);
    EXPECT_GT(meter.ticks(), 2);
}

} // namespace
} // namespace tesk::testing
