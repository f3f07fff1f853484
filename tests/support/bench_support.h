#pragma once

#include <QCoreApplication>
#include <QFile>

#include <QCoro/QCoroTask>

#include <malloc.h>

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

// Peak resident memory, reset at the start of each benchmark (Linux). Memory
// freed by earlier benchmarks is handed back first, so the peak is this one's.
inline void resetPeakMemory()
{
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// The peak resident memory since the last reset, in MiB.
inline double peakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

} // namespace tesk::testing
