#include "platform/async/clock.h"

#include "platform/async/async.h"
#include "support/second_process.h"
#include "support/wait.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace tesk;

namespace {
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
    EXPECT_GE(clock.monotonicMs() - before, 29);
}

namespace {
QCoro::Task<> boundSleeper(const QObject *owner, qint64 ms, std::optional<bool> *elapsed)
{
    const bool passed = co_await Clock::instance().sleepUnlessGoneMs(owner, ms);
    *elapsed = passed;
}
} // namespace

// A wait bound to its owner ends the moment the owner goes, with false, so that its
// coroutine ends at once instead of staying parked, with every frame above it, until
// the time would have passed.
TEST(SystemClock, ASleepBoundToItsOwnerEndsWhenTheOwnerGoes)
{
    auto owner = std::make_unique<QObject>();
    std::optional<bool> elapsed;
    boundSleeper(owner.get(), 3'600'000, &elapsed);
    EXPECT_FALSE(elapsed.has_value());
    owner.reset();
    EXPECT_EQ(elapsed, std::optional<bool>(false));

    QObject lasting;
    std::optional<bool> passed;
    tesk::testing::waitFor(boundSleeper(&lasting, 20, &passed));
    EXPECT_EQ(passed, std::optional<bool>(true));
}

TEST(ManualClock, ASleepBoundToItsOwnerFallsDueOrEndsWithTheOwner)
{
    ScopedManualClock clock;
    QObject lasting;
    auto going = std::make_unique<QObject>();
    std::optional<bool> kept, ended;
    boundSleeper(&lasting, 1000, &kept);
    boundSleeper(going.get(), 1000, &ended);
    EXPECT_EQ(clock->pendingCount(), 2);
    going.reset();
    EXPECT_EQ(ended, std::optional<bool>(false));
    EXPECT_EQ(clock->pendingCount(), 1) << "the ended sleep left its place in the queue";
    clock->advance(999);
    EXPECT_FALSE(kept.has_value());
    clock->advance(1);
    EXPECT_EQ(kept, std::optional<bool>(true));
}

// An owner that lives for the whole process (the playlist index is one) still has its
// waits ended when the application object goes: the second process leaves one parked
// at the end of its test and prints how it ended.
TEST(SystemClock, ASleepOfALastingOwnerEndsWithTheApplication)
{
    QByteArray output;
    ASSERT_TRUE(tesk::testing::secondProcessPasses(QStringLiteral("SystemClock.ALastingOwnersSleepInASecondProcess"),
                                                   "TESK_LASTING_SLEEP", QStringLiteral("1"), &output));
    EXPECT_TRUE(output.contains("lasting sleep ended, time passed: no")) << output.toStdString();
}

namespace {
QCoro::Task<> reportHowItEnds(const QObject *owner)
{
    const bool passed = co_await Clock::instance().sleepUnlessGoneMs(owner, 3'600'000);
    std::printf("lasting sleep ended, time passed: %s\n", passed ? "yes" : "no");
    std::fflush(stdout);
}
} // namespace

TEST(SystemClock, ALastingOwnersSleepInASecondProcess)
{
    if (!qEnvironmentVariableIsSet("TESK_LASTING_SLEEP"))
        GTEST_SKIP() << "the second process of ASleepOfALastingOwnerEndsWithTheApplication";
    static QObject *const owner = new QObject; // never destroyed, as the index
    detach(reportHowItEnds(owner), "lasting sleep");
}
