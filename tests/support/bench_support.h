#pragma once

#include "support/peak_memory.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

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

} // namespace tesk::testing
