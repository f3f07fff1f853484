#include "platform/async/async.h"
#include "platform/async/async_counters.h"
#include "platform/async/clock.h"
#include "platform/memory/release_in_worker.h"
#include "support/wait.h"

#include <QEventLoop>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif
#include <stdexcept>

using namespace tesk;

TEST(Async, RunInWorkerRunsOffThreadAndReturnsValues)
{
    QThread *caller = QThread::currentThread();
    auto task = [](QThread *callerThread) -> QCoro::Task<bool> {
        auto job = [callerThread] { return QThread::currentThread() != callerThread; };
        const bool offThread = co_await runInWorker(std::move(job));
        co_return offThread && QThread::currentThread() == callerThread;
    }(caller);
    EXPECT_TRUE(tesk::testing::waitFor(std::move(task)));
    EXPECT_EQ(tesk::testing::waitFor(runInWorker([] { return QStringLiteral("x").repeated(3); })), QStringLiteral("xxx"));
}

// Qt's painter waits on the UI thread for pieces of a fill it queued in Qt's global
// pool: a job of ours must neither wait behind those pieces nor put them behind itself.
TEST(Async, WorkerJobsRunWhileQtsGlobalPoolIsFull)
{
    // Every thread of Qt's pool held until the end of the test, whatever its outcome.
    struct HeldPool {
        QThreadPool *pool = QThreadPool::globalInstance();
        QSemaphore held;
        QList<QFuture<void>> holders;
        HeldPool()
        {
            for (int i = 0; i < pool->maxThreadCount(); ++i)
                holders.append(QtConcurrent::run(pool, [this] { held.acquire(); }));
        }
        ~HeldPool()
        {
            held.release(int(holders.size()));
            for (QFuture<void> &holder : holders)
                holder.waitForFinished();
        }
    } qt;
    // Set when the last share of a value let go in a worker is freed.
    struct Flag {
        std::atomic<bool> *raised = nullptr;
        ~Flag() { raised->store(true); }
    };

    QThreadPool *qtPool = qt.pool;
    EXPECT_FALSE(tesk::testing::waitFor(runInWorker([qtPool] { return qtPool->contains(QThread::currentThread()); })));
    std::atomic<bool> released = false;
    auto flag = std::make_shared<Flag>();
    flag->raised = &released;
    releaseInWorker(std::move(flag));
    EXPECT_TRUE(tesk::testing::pumpUntil([&released] { return released.load(); }));
}

// A worker that keeps a processor busy must not make a woken UI thread wait for the
// end of its time slice: workers run at a lower priority than the thread starting them.
TEST(Async, WorkerJobsRunBelowTheCallersPriority)
{
#ifdef Q_OS_LINUX
    const auto niceness = [] { return getpriority(PRIO_PROCESS, id_t(gettid())); };
    const int caller = niceness();
    EXPECT_GT(tesk::testing::waitFor(runInWorker(niceness)), caller);
    // The niceness of the thread that frees a value let go in a worker.
    std::atomic<int> released = caller;
    auto probe = std::shared_ptr<int>(new int(0), [&released, niceness](int *value) {
        released = niceness();
        delete value;
    });
    releaseInWorker(std::move(probe));
    EXPECT_TRUE(tesk::testing::pumpUntil([&released, caller] { return released.load() != caller; }));
    EXPECT_GT(released.load(), caller);
#else
    GTEST_SKIP() << "thread niceness is a Linux matter";
#endif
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
    EXPECT_EQ(tesk::testing::waitFor(awaitFailure([]() -> int { throw std::length_error("too long"); })),
              "other: too long");
}

// Taking a future's value resets its shared state, so the job's promise, dropped
// after that by the thread that ran the job, reports finished a second time. The
// waiter must not be resumed again: here it would pass its next wait early; in the
// catalogue store the second signal resumed a coroutine frame that had ended and
// been freed. The second signal arrives while a nested event loop runs, as under a
// caller that polls the store, so the first watcher is not yet deleted.
TEST(Async, AFutureThatReportsFinishedAgainResumesItsWaiterOnce)
{
    auto job = std::make_unique<QPromise<int>>();
    QPromise<void> gate;
    job->start();
    gate.start();
    int reached = 0;
    auto waiter = [](QFuture<int> value, QFuture<void> later, int *stage) -> QCoro::Task<> {
        detail::FutureFinished valueReady{QFuture<void>(value)};
        co_await valueReady;
        *stage = value.takeResult();
        detail::FutureFinished gateOpen{later};
        co_await gateOpen;
        *stage = -1;
    }(job->future(), gate.future(), &reached);
    job->addResult(7);
    job->finish();
    ASSERT_TRUE(tesk::testing::pumpUntil([&reached] { return reached != 0; }));
    ASSERT_EQ(reached, 7);

    job.reset(); // the second finished signal
    QEventLoop nested;
    QMetaObject::invokeMethod(&nested, &QEventLoop::quit, Qt::QueuedConnection);
    nested.exec(); // until the events posted so far are delivered
    EXPECT_EQ(reached, 7) << "resumed again before its gate opened";

    gate.finish();
    tesk::testing::waitFor(std::move(waiter));
    EXPECT_EQ(reached, -1);
}

namespace {
// Counts its copies: a future's value must reach the caller without one.
struct CopyCountedValue {
    static inline int copies = 0;
    int number = 0;
    explicit CopyCountedValue(int n) : number(n) {}
    CopyCountedValue(const CopyCountedValue &other) : number(other.number) { ++copies; }
    CopyCountedValue(CopyCountedValue &&) noexcept = default;
    CopyCountedValue &operator=(const CopyCountedValue &) = delete;
    CopyCountedValue &operator=(CopyCountedValue &&) noexcept = default;
};
} // namespace

// A promise's value, its failure, and a promise dropped before it gave a value.
TEST(Async, AwaitFutureMovesTheValueOutOrFailsAsTheJobDid)
{
    CopyCountedValue::copies = 0;
    auto valued = std::make_unique<QPromise<CopyCountedValue>>();
    valued->start();
    auto value = awaitFuture(valued->future());
    valued->addResult(CopyCountedValue(5));
    valued->finish();
    EXPECT_EQ(tesk::testing::waitFor(std::move(value)).number, 5);
    EXPECT_EQ(CopyCountedValue::copies, 0);

    QPromise<int> failing;
    failing.start();
    auto failure = awaitFuture(failing.future());
    failing.setException(std::make_exception_ptr(std::length_error("too long")));
    failing.finish();
    EXPECT_THROW(tesk::testing::waitFor(std::move(failure)), std::length_error);

    auto dropped = std::make_unique<QPromise<int>>();
    dropped->start();
    auto none = awaitFuture(dropped->future());
    dropped.reset();
    EXPECT_THROW(tesk::testing::waitFor(std::move(none)), std::runtime_error);
}

TEST(Async, YieldGivesTheEventLoopATurnAndIsCounted)
{
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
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
    clock->advance(100);
    EXPECT_EQ(tesk::testing::waitFor(std::move(third)), 42);
    EXPECT_EQ(started, 2);
}

TEST(Async, SingleFlightSharesAFailureWithEveryWaiter)
{
    SingleFlight<> flight;
    auto failing = []() -> QCoro::Task<> {
        co_await yieldToEventLoop();
        throw std::runtime_error("boom");
    };
    auto first = flight.run(failing);
    auto second = flight.run(failing);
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
