#pragma once

#include "support/peak_memory.h"

#include <QCoreApplication>
#include <QFile>

#include <QCoro/QCoroTask>

#include <ctime>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <unistd.h>
#endif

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
// summed over them (the steal column of /proc/stat); -1 where the system does not say.
// On a virtual machine a processor the host lends elsewhere stops whatever thread was
// on it, and every thread waiting for that one: a stall no code of the program causes.
inline double stolenMs()
{
#ifdef Q_OS_LINUX
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    QFile stat(QStringLiteral("/proc/stat"));
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || !stat.open(QIODevice::ReadOnly))
        return -1;
    double ticks = 0;
    bool seen = false;
    const QList<QByteArray> lines = stat.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // "cpuN user nice system idle iowait irq softirq steal ...", N a number.
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool numbered = false;
        const int cpu = fields[0].startsWith("cpu") ? fields[0].mid(3).toInt(&numbered) : -1;
        if (!numbered || fields.size() < 9 || cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed))
            continue;
        ticks += fields[8].toDouble();
        seen = true;
    }
    return seen ? ticks * 1000.0 / double(sysconf(_SC_CLK_TCK)) : -1;
#else
    return -1;
#endif
}

} // namespace tesk::testing
