/*
 * Reads the process's memory figures from /proc/self/status and glibc's mallinfo2(), and lowers
 * the kernel's peak mark by writing to /proc/self/clear_refs.
 */
#include "support/peak_memory.h"

#include <QFile>

#include <malloc.h>

namespace tesk::testing {

void resetPeakMemory()
{
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 sets VmHWM down to the present resident size, so the trim has to come first.
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

namespace {

// A "Vm…:" line of /proc/self/status, in MB.
double statusMb(const char *field)
{
    // A line "VmHWM:    2048 kB" gives 2.0; an unreadable file or absent field gives 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

} // namespace

double peakMemoryMb()
{
    return statusMb("VmHWM:");
}

double residentMemoryMb()
{
    return statusMb("VmRSS:");
}

qint64 heapInUseBytes()
{
    const struct mallinfo2 heap = mallinfo2();
    return qint64(heap.uordblks + heap.hblkhd);
}

} // namespace tesk::testing
