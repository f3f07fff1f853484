/*
 * Tests the manual clock, whose sleepers and timers move only when a test advances it, and briefly
 * the real system clock. A scoped manual clock stands in for Clock::instance(), so code that asks
 * for the instance gets the controlled time. Coroutines append their id to a log when they wake,
 * and signal spies count timer firings, which makes order and number checkable without waiting.
 */
#include "core/platform/clock.h"

#include "support/wait.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tesk;

namespace {
// A QCoro task starts running when it is called, so the sleep is already registered when this
// returns. The clock and log pointers must stay valid until the id is written.
QCoro::Task<> sleeper(Clock *clock, qint64 ms, std::vector<int> *log, int id)
{
    co_await clock->sleepMs(ms);
    log->push_back(id);
}
} // namespace

TEST(ManualClock, SleepersWakeInDueOrderOnlyWhenTimeAdvances)
{
    ScopedManualClock clock;
    std::vector<int> log;
    auto a = sleeper(&Clock::instance(), 300, &log, 1);
    auto b = sleeper(&Clock::instance(), 100, &log, 2);
    auto c = sleeper(&Clock::instance(), 100, &log, 3); // same due time: scheduling order
    EXPECT_TRUE(log.empty());
    clock->advance(99);
    EXPECT_TRUE(log.empty());
    clock->advance(1);
    EXPECT_EQ(log, (std::vector<int>{2, 3}));
    // Time goes from 100 to 1100 ms in one step, passing the remaining sleeper's due time of 300.
    clock->advance(1000);
    EXPECT_EQ(log, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(clock->monotonicMs(), 1100);
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST(ManualClock, WallTimeFollowsAdvance)
{
    ScopedManualClock clock;
    const QDateTime start = Clock::instance().now();
    clock->advance(std::chrono::seconds(90));
    EXPECT_EQ(start.msecsTo(Clock::instance().now()), 90000);
    EXPECT_EQ(Clock::instance().now().timeSpec(), Qt::UTC);
}

TEST(ManualClock, RepeatingTimerFiresOncePerIntervalAndStops)
{
    ScopedManualClock clock;
    std::unique_ptr<ClockTimer> timer(Clock::instance().createTimer());
    QSignalSpy spy(timer.get(), &ClockTimer::timeout);
    timer->start(400);
    // One advance of 2400 ms crosses six due times and must give six signals, not a single merged
    // one.
    clock->advance(6 * 400);
    EXPECT_EQ(spy.count(), 6);
    timer->stop();
    EXPECT_FALSE(timer->isActive());
    clock->advance(4000);
    EXPECT_EQ(spy.count(), 6);
}

TEST(ManualClock, SingleShotTimerAndRestart)
{
    ScopedManualClock clock;
    std::unique_ptr<ClockTimer> timer(Clock::instance().createTimer());
    timer->setSingleShot(true);
    QSignalSpy spy(timer.get(), &ClockTimer::timeout);
    timer->start(12000);
    clock->advance(11000);
    timer->start(12000); // a watchdog restarted before it fires
    // The restart at 11000 moved the due time from 12000 to 23000, so 22000 is still too early and
    // the last 1000 ms fires it.
    clock->advance(11000);
    EXPECT_EQ(spy.count(), 0);
    clock->advance(1000);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(timer->isActive());
}

TEST(ManualClock, DestroyedTimerNeverFires)
{
    ScopedManualClock clock;
    int fired = 0;
    {
        // The context dies at the end of this block, before the 500 ms are up, which cancels the
        // callback.
        QObject context;
        ClockTimer::singleShot(500, &context, [&fired] { ++fired; });
    }
    clock->advance(1000);
    EXPECT_EQ(fired, 0);
    QObject context;
    ClockTimer::singleShot(500, &context, [&fired] { ++fired; });
    clock->advance(1000);
    EXPECT_EQ(fired, 1);
}

// A timer can outlive its clock (a request still running when a test drops its clock):
// it then stays idle and leaves the next clock's timers alone.
TEST(ManualClock, TimerOutlivingItsClockStaysIdle)
{
    auto first = std::make_unique<ManualClock>();
    std::unique_ptr<ClockTimer> orphan(first->createTimer());
    orphan->start(100);
    first.reset();
    ManualClock second;
    std::unique_ptr<ClockTimer> timer(second.createTimer());
    timer->setSingleShot(true);
    QSignalSpy fired(timer.get(), &ClockTimer::timeout);
    timer->start(100);
    // Both calls come after the orphan's own clock is gone, and must neither reach it nor disturb
    // the timer registered with the second clock.
    orphan->stop();
    orphan->start(100);
    EXPECT_FALSE(orphan->isActive());
    second.advance(100);
    EXPECT_EQ(fired.count(), 1);
}

namespace {
QCoro::Task<> sleepTwice(Clock *clock, std::vector<int> *log, int id)
{
    co_await clock->sleepMs(1000);
    // A sleeper woken by the clock's destruction asks the same clock for another sleep here, and
    // that one has to end too or the id would never be logged.
    co_await clock->sleepMs(1000);
    log->push_back(id);
}
} // namespace

// A coroutine still sleeping when its clock is dropped is woken and runs to its end
// rather than staying suspended, with every frame above it, for the rest of the process.
TEST(ManualClock, DroppingTheClockWakesEverySleeperToItsEnd)
{
    std::vector<int> log;
    {
        ManualClock clock;
        // The returned task is dropped on purpose: a suspended QCoro coroutine keeps running
        // without it. The log is declared outside the block because it is written while the clock
        // is being destroyed.
        sleepTwice(&clock, &log, 1);
        sleeper(&clock, 5000, &log, 2);
        clock.advance(500);
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, (std::vector<int>{1, 2}));

    log.clear();
    {
        ScopedManualClock scoped;
        sleepTwice(&Clock::instance(), &log, 3);
    }
    EXPECT_EQ(log, (std::vector<int>{3}));
}

TEST(SystemClock, SleepWaitsRealTime)
{
    Clock &clock = Clock::instance();
    const qint64 before = clock.monotonicMs();
    tesk::testing::waitFor(clock.sleepMs(30));
    // One millisecond of slack allows for readings in whole milliseconds.
    EXPECT_GE(clock.monotonicMs() - before, 29);
}
