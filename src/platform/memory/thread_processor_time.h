#pragma once

#include <QtGlobal>

#include <ctime>

namespace tesk {

// The calling thread's own processor time in milliseconds: on a busy machine the
// elapsed time says more about the load than about the work being timed.
inline qint64 threadProcessorMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace tesk
