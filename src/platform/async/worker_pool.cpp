#include "platform/async/worker_pool.h"
#include "platform/async/worker_priority.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <atomic>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace tesk {

namespace {
// Destroyed at exit like Qt's own pool: the destructor waits for running jobs.
Q_GLOBAL_STATIC(QThreadPool, g_workers)
Q_GLOBAL_STATIC(QThreadPool, g_pictureDecoders)

std::atomic<bool> g_processPriority{false};

// Jobs use function-level statics (compiled patterns, tables) made after the pool, so
// destroyed before it at exit: a job still running then would use them dead. The jobs
// are waited for when the application object goes, before any static is destroyed.
void finishJobsBeforeExit()
{
    if (g_pictureDecoders.exists())
        g_pictureDecoders->waitForDone();
    if (g_workers.exists())
        g_workers->waitForDone();
}

void waitForJobsAtExit()
{
    static const bool waitedForAtExit = [] {
        qAddPostRoutine(finishJobsBeforeExit);
        return true;
    }();
    Q_UNUSED(waitedForAtExit);
}
} // namespace

QThreadPool &workerPool()
{
    waitForJobsAtExit();
    return *g_workers;
}

QThreadPool &pictureDecodePool()
{
    waitForJobsAtExit();
    static const bool sized = [] {
        g_pictureDecoders->setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 2, 2));
        return true;
    }();
    Q_UNUSED(sized);
    return *g_pictureDecoders;
}

void keepWorkersAtProcessPriority()
{
    g_processPriority.store(true, std::memory_order_relaxed);
}

namespace detail {

void settleWorkerThread(int niceness)
{
#ifdef Q_OS_LINUX
    thread_local bool settled = false;
    if (settled)
        return;
    settled = true;
    if (g_processPriority.load(std::memory_order_relaxed))
        return;
    // Only raises the value (a lower priority), which needs no privilege; a failure
    // leaves the thread as it was.
    (void)setpriority(PRIO_PROCESS, id_t(gettid()), niceness);
#endif
}

} // namespace detail

} // namespace tesk
