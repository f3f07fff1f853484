/*
 * Coroutine timing and ordering built on one primitive, a completion that resumes its waiters
 * inline. The timed wait lets a timer and a watcher coroutine compete to finish one shared
 * completion, and whichever comes first settles the result. The job queue chains completions
 * instead of keeping a list: a job waits for its predecessor's and finishes its own when it ends.
 */
#include "playlist/index/index_task_helpers.h"

#include "platform/debug/debug_log.h"
#include "platform/async/clock.h"

#include <exception>
#include <utility>

namespace tesk {

void Completion::complete()
{
    if (m_done)
        return;
    m_done = true;
    // The loop touches only this local list, so a resumed waiter may release the last reference to
    // the completion.
    auto waiters = std::exchange(m_waiters, {});
    for (auto handle : waiters)
        handle.resume();
}

namespace {

struct Race {
    std::shared_ptr<Completion> decided = std::make_shared<Completion>();
    bool timedOut = false;
    std::exception_ptr error;
    ClockTimer *timer = nullptr;

    void stopTimer()
    {
        if (timer) {
            timer->stop();
            timer->deleteLater(); // may be inside its own timeout signal
            timer = nullptr;
        }
    }
};

QCoro::Task<> watchTask(QCoro::Task<> task, std::shared_ptr<Race> race)
{
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    // Leaving here also discards a late exception, so it is not rethrown to anyone.
    if (race->decided->isDone())
        co_return; // timed out earlier: nobody is waiting for this outcome
    race->error = error;
    race->stopTimer();
    race->decided->complete();
}

} // namespace

QCoro::Task<bool> awaitWithTimeout(QCoro::Task<> task, qint64 timeoutMs)
{
    auto race = std::make_shared<Race>();
    race->timer = Clock::instance().createTimer();
    race->timer->setSingleShot(true);
    std::weak_ptr<Race> weak = race;
    QObject::connect(race->timer, &ClockTimer::timeout, race->timer, [weak] {
        auto race = weak.lock();
        if (!race || race->decided->isDone())
            return;
        race->timedOut = true;
        race->stopTimer();
        race->decided->complete();
    });
    race->timer->start(timeoutMs);
    watchTask(std::move(task), race); // runs on by itself; the race holds its outcome

    const std::shared_ptr<Completion> decided = race->decided;
    co_await *decided;
    // Does nothing when either side has already stopped the timer, since the pointer is then null.
    race->stopTimer();
    if (race->timedOut)
        co_return false;
    if (race->error)
        std::rethrow_exception(race->error);
    co_return true;
}

SerialJobQueue::~SerialJobQueue()
{
    *m_closed = true;
}

void SerialJobQueue::enqueue(Job job, const char *what)
{
    // With A, B and C queued, B waits for A's completion and C for B's. The first job has no
    // predecessor and starts inside this call, running until it first suspends.
    auto previous = m_tail;
    auto done = std::make_shared<Completion>();
    m_tail = done;
    runAfter(std::move(previous), std::move(done), std::move(job), QByteArray(what), m_closed);
}

QCoro::Task<> SerialJobQueue::drain()
{
    if (const std::shared_ptr<Completion> tail = m_tail)
        co_await *tail;
}

QCoro::Task<> SerialJobQueue::runAfter(std::shared_ptr<Completion> previous, std::shared_ptr<Completion> done, Job job,
                                       QByteArray what, std::shared_ptr<const bool> closed)
{
    if (previous)
        co_await *previous;
    // Completing even a dropped job lets its successors and a pending drain finish.
    if (*closed) {
        done->complete();
        co_return;
    }
    try {
        co_await job();
    } catch (const std::exception &error) {
        DebugLog::unhandledError(QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    } catch (...) {
        DebugLog::unhandledError(QString::fromUtf8(what) + QStringLiteral(": unknown failure"));
    }
    // Reached after a failure too, otherwise the chain would stall here.
    done->complete();
}

} // namespace tesk
