/*
 * Queues tasks by key and starts them in order of arrival while there is room. schedule() joins or
 * queues a task and waits on its shared outcome; pump() moves tasks from waiting to running, and
 * run() frees the key, wakes the waiters and pumps again. With a limit of 2 and three keys, the
 * third starts when one of the others ends.
 */
#include "metadata/images/metadata_scheduler.h"

namespace tesk {

MetadataScheduler &MetadataScheduler::instance()
{
    static MetadataScheduler scheduler;
    return scheduler;
}

QCoro::Task<> MetadataScheduler::schedule(QString key, TaskFunction task)
{
    std::shared_ptr<Outcome> outcome;
    if (const auto running = m_running.constFind(key); running != m_running.cend())
        outcome = *running;
    for (const ScheduledTask &waiting : m_waiting)
        if (!outcome && waiting.key == key)
            outcome = waiting.outcome;
    if (!outcome) {
        outcome = std::make_shared<Outcome>();
        m_waiting.push_back({key, AssetPriority::visible, std::move(task), outcome});
        pump();
    }
    co_await detail::OutcomeAwaiter<void>(outcome);
}

void MetadataScheduler::clearQueue()
{
    std::deque<ScheduledTask> dropped;
    // Swapped out first, because a woken waiter may schedule again at once; its new task goes into
    // the emptied queue and is not dropped with the old ones.
    dropped.swap(m_waiting);
    for (const ScheduledTask &task : dropped)
        complete(task.outcome);
}

void MetadataScheduler::setMaxConcurrent(int count)
{
    // A limit of 0 would leave waiting tasks with nothing to start them.
    m_maxConcurrent = std::max(1, count);
    pump();
}

void MetadataScheduler::pump()
{
    while (int(m_running.size()) < m_maxConcurrent && !m_waiting.empty()) {
        ScheduledTask task = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Entered before run() starts, since run() begins at once and may even finish, removing
        // the key, before this loop goes on.
        m_running.insert(task.key, task.outcome);
        detach(run(std::move(task)), "metadata scheduler: task");
    }
}

QCoro::Task<> MetadataScheduler::run(ScheduledTask task)
{
    std::exception_ptr error;
    try {
        co_await task.task();
    } catch (...) {
        error = std::current_exception();
    }
    m_running.remove(task.key); // the key is free before anyone waiting is woken
    complete(task.outcome, error);
    pump();
}

void MetadataScheduler::complete(const std::shared_ptr<Outcome> &outcome, std::exception_ptr error)
{
    if (outcome->done)
        return;
    outcome->error = error;
    outcome->value = true;
    outcome->done = true;
    // The outcome is already marked done and the list moved away, so a resumed waiter can touch
    // the outcome without disturbing the loop.
    const auto waiters = std::move(outcome->waiters);
    for (auto handle : waiters)
        handle.resume();
}

} // namespace tesk
