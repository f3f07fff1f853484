#include "core/platform/return_freed_memory.h"

#include "core/debug/debug_log.h"
#include "core/platform/clock.h"
#include "core/platform/worker_pool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>

#include <ctime>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tesk {

namespace {

void trimHeap()
{
#if defined(__GLIBC__)
    // The thread's own processor time beside the elapsed time: on a busy machine the
    // second says more about the load than about the trim.
    const auto processorMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    };
    QElapsedTimer took;
    took.start();
    const qint64 startedMs = processorMs();
    const qint64 before = residentMemoryKiB();
    malloc_trim(0);
    const qint64 after = residentMemoryKiB();
    DebugLog::line(QStringLiteral("[Memory]"),
                   QStringLiteral("returned freed memory: VmRSS %1 -> %2 MiB in %3 ms (%4 ms of processor)")
                           .arg(double(before) / 1024.0, 0, 'f', 1)
                           .arg(double(after) / 1024.0, 0, 'f', 1)
                           .arg(took.elapsed())
                           .arg(processorMs() - startedMs));
#endif
}

struct Pending {
    QMutex mutex;
    bool waiting = false; // a trim is queued and has not started yet
    QFuture<void> future;
};

Pending &pending()
{
    static Pending state;
    return state;
}

} // namespace

qint64 residentMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QFuture<void> returnFreedMemory()
{
    Pending &state = pending();
    QMutexLocker lock(&state.mutex);
    if (state.waiting)
        return state.future;
    state.waiting = true;
    state.future = startInWorker([] {
        {
            // From here on a new call queues a trim of its own: what it freed may lie
            // in an arena this one has already passed.
            QMutexLocker started(&pending().mutex);
            pending().waiting = false;
        }
        trimHeap();
    });
    return state.future;
}

void returnFreedMemoryAfter(qint64 delayMs)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Each call moves the trim later: only the last call's wait ends in one.
    static quint64 latest = 0;
    const quint64 call = ++latest;
    ClockTimer::singleShot(delayMs, app, [call] {
        if (call == latest)
            (void)returnFreedMemory();
    });
}

} // namespace tesk
