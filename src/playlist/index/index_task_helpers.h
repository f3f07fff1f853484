#pragma once

#include "platform/memory/release_in_worker.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QtGlobal>

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

namespace tesk {

// A one-time event that coroutines wait for (`co_await completion`). Lives on one
// thread. Whoever waits keeps the completion alive (a named shared pointer) until
// it resumes; the awaiter itself holds a plain pointer, because GCC 12 destroys a
// temporary of a co_await expression twice.
class Completion {
public:
    bool isDone() const { return m_done; }
    // Marks it done and resumes every waiter, in the order they started waiting.
    void complete();

    struct Awaiter {
        Completion *completion;
        bool await_ready() const noexcept { return completion->m_done; }
        void await_suspend(std::coroutine_handle<> handle) { completion->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return Awaiter{this}; }

private:
    bool m_done = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// Waits for `task` for at most `timeoutMs` of the process clock. True when the task
// ended in time (its failure is rethrown here); false on time-out, after which the
// task goes on by itself and its outcome is dropped.
QCoro::Task<bool> awaitWithTimeout(QCoro::Task<> task, qint64 timeoutMs);

// Runs jobs one after another in the order they were queued. Background disk
// work of the index goes through one queue, so that the files and rows a job
// moves from one content hash to the next are complete before the next job reads
// them, and a job never deletes what an earlier one is still writing.
class SerialJobQueue {
public:
    using Job = std::function<QCoro::Task<>()>;
    ~SerialJobQueue();
    // Queues `job` and returns at once. A failing job is logged and the next runs.
    void enqueue(Job job, const char *what);
    // Completes when every job queued so far has ended.
    QCoro::Task<> drain();

private:
    static QCoro::Task<> runAfter(std::shared_ptr<Completion> previous, std::shared_ptr<Completion> done, Job job,
                                  QByteArray what, std::shared_ptr<const bool> closed);
    std::shared_ptr<Completion> m_tail;
    // Set when the queue goes away: jobs that have not started are dropped (they
    // belong to an owner that no longer exists); a running job ends by itself.
    std::shared_ptr<bool> m_closed = std::make_shared<bool>(false);
};

} // namespace tesk
