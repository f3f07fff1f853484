#pragma once

#include "support/host_steal.h"
#include "support/peak_memory.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <ctime>

namespace tesk::testing {

// Runs the calling thread's event loop until `task` is done; its value. For
// benchmarks, whose measured jobs need the event loop of the thread they run on.
template <typename T>
T runToEnd(QCoro::Task<T> task)
{
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return QCoro::waitFor(std::move(task));
}

// Processor time the calling thread has used, in ms: the part of a measured job its
// thread did itself, apart from time spent waiting for workers or for a processor.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Processor time the host took from the processors this process may run on, in ms,
// summed over them; -1 where the system does not say (HostSteal).
inline double stolenMs()
{
    return HostSteal().ms();
}

} // namespace tesk::testing
