/*
 * Exercises the coroutine helpers: jobs run on a worker thread, counted yields to the event loop,
 * callers sharing one running operation, and tokens that go stale. The test bodies are plain
 * functions, so they hand each task to waitFor, which gives back its result or rethrows its
 * failure. The test that needs time to pass uses a manual clock and advances it by hand.
 */
#include "core/platform/async.h"
#include "core/platform/async_counters.h"
#include "core/platform/clock.h"
#include "support/wait.h"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tesk;

TEST(Async, RunInWorkerRunsOffThreadAndReturnsValues)
{
    QThread *caller = QThread::currentThread();
    // The thread is passed as a parameter, not captured: the closure is a temporary that dies at
    // the end of this statement, while parameters are copied into the coroutine frame and survive
    // its suspension.
    auto task = [](QThread *callerThread) -> QCoro::Task<bool> {
        auto job = [callerThread] { return QThread::currentThread() != callerThread; };
        const bool offThread = co_await runInWorker(std::move(job));
        // The second half checks that the coroutine resumes on the calling thread after the await,
        // not on the worker.
        co_return offThread && QThread::currentThread() == callerThread;
    }(caller);
    EXPECT_TRUE(tesk::testing::waitFor(std::move(task)));
    EXPECT_EQ(tesk::testing::waitFor(runInWorker([] { return QStringLiteral("x").repeated(3); })), QStringLiteral("xxx"));
}

TEST(Async, RunInWorkerRethrowsTheWorkersFailure)
{
    auto task = runInWorker([]() -> int { throw std::runtime_error("scan failed"); });
    EXPECT_THROW(tesk::testing::waitFor(std::move(task)), std::exception);
}

// The awaiting coroutine sees the worker's own exception, message and type, for jobs
// with and without a result: callers log and show that message.
TEST(Async, RunInWorkerKeepsTheFailuresMessageAndType)
{
    auto awaitFailure = [](auto job) -> QCoro::Task<std::string> {
        try {
            co_await runInWorker(std::move(job));
        } catch (const std::runtime_error &error) {
            co_return std::string("runtime_error: ") + error.what();
        } catch (const std::exception &error) {
            co_return std::string("other: ") + error.what();
        }
        co_return std::string("no failure");
    };
    EXPECT_EQ(tesk::testing::waitFor(awaitFailure([]() -> int { throw std::runtime_error("boom"); })),
              "runtime_error: boom");
    EXPECT_EQ(tesk::testing::waitFor(awaitFailure([] { throw std::runtime_error("boom"); })), "runtime_error: boom");
    // std::length_error derives from std::logic_error, so it passes the first handler and lands in
    // the second; an exception rewrapped as a runtime_error would give the other prefix.
    EXPECT_EQ(tesk::testing::waitFor(awaitFailure([]() -> int { throw std::length_error("too long"); })),
              "other: too long");
}

TEST(Async, YieldGivesTheEventLoopATurnAndIsCounted)
{
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    // The total carries over from earlier yields, so only the difference is compared.
    const quint64 before = yieldCount();
    tesk::testing::waitFor([]() -> QCoro::Task<> {
        co_await yieldToEventLoop();
        co_await yieldToEventLoop();
    }());
    EXPECT_TRUE(ran);
    EXPECT_EQ(yieldCount() - before, 2u);
}

TEST(Async, AJobsOwnCounterCountsOnlyItsYields)
{
    YieldCounter job;
    YieldCounter other;
    const quint64 before = yieldCount();
    tesk::testing::waitFor([](YieldCounter *mine, YieldCounter *theirs) -> QCoro::Task<> {
        co_await yieldToEventLoop(*mine);
        co_await yieldToEventLoop(*theirs);
        co_await yieldToEventLoop(*mine);
        // A yield without a counter of its own still raises the shared total: 2 + 1 + 1 = 4.
        co_await yieldToEventLoop();
    }(&job, &other));
    EXPECT_EQ(job.count(), 2u);
    EXPECT_EQ(other.count(), 1u);
    EXPECT_EQ(yieldCount() - before, 4u);
}

TEST(Async, SingleFlightJoinsASecondCallerToTheRunningOperation)
{
    ScopedManualClock clock;
    SingleFlight<int> flight;
    int started = 0;
    auto operation = [&started]() -> QCoro::Task<int> {
        // Raised before the first suspension, so it counts runs begun, not runs finished.
        ++started;
        co_await Clock::instance().sleepMs(100);
        co_return 42;
    };
    auto first = flight.run(operation);
    auto second = flight.run(operation);
    EXPECT_TRUE(flight.isRunning());
    EXPECT_EQ(started, 1);
    clock->advance(100);
    EXPECT_EQ(tesk::testing::waitFor(std::move(first)), 42);
    EXPECT_EQ(tesk::testing::waitFor(std::move(second)), 42);
    EXPECT_FALSE(flight.isRunning());
    // Once finished, the next caller starts a new run.
    auto third = flight.run(operation);
    // The third run began its sleep at 100 ms, so it needs a further 100 ms to finish.
    clock->advance(100);
    EXPECT_EQ(tesk::testing::waitFor(std::move(third)), 42);
    EXPECT_EQ(started, 2);
}

TEST(Async, SingleFlightSharesAFailureWithEveryWaiter)
{
    SingleFlight<> flight;
    auto failing = []() -> QCoro::Task<> {
        // Suspending first keeps the run in flight while the other callers join; a throw straight
        // away would end it inside the first call.
        co_await yieldToEventLoop();
        throw std::runtime_error("boom");
    };
    auto first = flight.run(failing);
    auto second = flight.run(failing);
    // wait() reports only that the run has ended, so it completes normally even though the run
    // failed.
    auto waiter = flight.wait();
    EXPECT_THROW(tesk::testing::waitFor(std::move(first)), std::runtime_error);
    EXPECT_THROW(tesk::testing::waitFor(std::move(second)), std::runtime_error);
    EXPECT_NO_THROW(tesk::testing::waitFor(std::move(waiter)));
}

TEST(Async, GenerationTokensGoStale)
{
    Generation generation;
    const auto first = generation.next();
    EXPECT_TRUE(generation.isCurrent(first));
    const auto second = generation.next();
    EXPECT_FALSE(generation.isCurrent(first));
    EXPECT_TRUE(generation.isCurrent(second));
}
