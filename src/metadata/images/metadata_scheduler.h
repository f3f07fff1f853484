#pragma once

#include "platform/async/async.h"

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>

namespace tesk {

enum class AssetPriority { visible };

// A keyed task queue for the image downloads: at most 2 tasks run at once across the
// whole program, and a key never runs twice at the same time. The end of a task may
// have many waiters (everyone who scheduled its key meanwhile). Runs on the UI thread.
class MetadataScheduler {
public:
    using TaskFunction = std::function<QCoro::Task<>()>;

    static MetadataScheduler &instance();

    // Completes when the task of `key` has ended (rethrowing its failure). A key already
    // waiting or running gives that task's end, and `task` is dropped unrun. A task
    // dropped by clearQueue() completes without running.
    QCoro::Task<> schedule(QString key, TaskFunction task);
    // Completes every waiting task at once without running it; running tasks go on.
    void clearQueue();
    void setMaxConcurrent(int count);

    int maxConcurrent() const { return m_maxConcurrent; }
    int runningCount() const { return int(m_running.size()); }
    int waitingCount() const { return int(m_waiting.size()); }

private:
    using Outcome = detail::SharedOutcome<void>;
    struct ScheduledTask {
        QString key;
        AssetPriority priority = AssetPriority::visible;
        TaskFunction task;
        std::shared_ptr<Outcome> outcome;
    };

    void pump();
    QCoro::Task<> run(ScheduledTask task);
    static void complete(const std::shared_ptr<Outcome> &outcome, std::exception_ptr error = {});

    std::deque<ScheduledTask> m_waiting; // order of arrival: all share one priority
    QHash<QString, std::shared_ptr<Outcome>> m_running;
    int m_maxConcurrent = 2;
};

} // namespace tesk
