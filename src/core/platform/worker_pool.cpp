#include "core/platform/worker_pool.h"

#include <QThreadPool>

namespace tesk {

namespace {
// Destroyed at exit like Qt's own pool: the destructor waits for running jobs.
Q_GLOBAL_STATIC(QThreadPool, g_workers)
} // namespace

QThreadPool &workerPool()
{
    return *g_workers;
}

} // namespace tesk
