#include "platform/memory/return_freed_memory.h"

#include "platform/debug/debug_log.h"
#include "platform/async/clock.h"
#include "platform/memory/thread_processor_time.h"
#include "platform/async/worker_pool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QMutex>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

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
    QElapsedTimer took;
    took.start();
    const qint64 startedMs = threadProcessorMs();
    const qint64 before = residentMemoryKiB();
    malloc_trim(0);
    const qint64 after = residentMemoryKiB();
    DebugLog::line(QStringLiteral("[Memory]"),
                   QStringLiteral("returned freed memory: VmRSS %1 -> %2 MiB in %3 ms (%4 ms of processor)")
                           .arg(double(before) / 1024.0, 0, 'f', 1)
                           .arg(double(after) / 1024.0, 0, 'f', 1)
                           .arg(took.elapsed())
                           .arg(threadProcessorMs() - startedMs));
#endif
}

std::function<void()> &releaseBeforeTrim()
{
    static std::function<void()> release;
    return release;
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

// How long the calling thread ran and waited for a processor, in microseconds, from
// the scheduler's own account (/proc/thread-self/schedstat); zeros where it is absent.
struct SchedulerTimes {
    qint64 runningUs = 0;
    qint64 queuedUs = 0;
};

SchedulerTimes threadSchedulerTimes()
{
    SchedulerTimes times;
    if (FILE *file = std::fopen("/proc/thread-self/schedstat", "r")) {
        long long running = 0;
        long long queued = 0;
        if (std::fscanf(file, "%lld %lld", &running, &queued) == 2)
            times = {running / 1000, queued / 1000};
        std::fclose(file);
    }
    return times;
}

// The trim holds each arena's lock while it walks it, and a thread that allocates from
// that arena, or frees a block of it, waits: a fine timer on the UI thread measures the
// longest stretch it was kept from its events, so the log tells whether a trim ever cost
// the user a frame. Two accounts tell the causes apart. The scheduler's: time running is
// the screen's own work, time queued is a busy machine, and the rest the thread was
// blocked (on the heap's lock, or waiting for the scene's render thread). And the same
// measure for as long again once the trim has ended: a gap as long there is the screen's
// own, not the trim's.
void watchUiThreadDuring(const QFuture<void> &trim, QObject *parent)
{
    struct Gaps {
        QElapsedTimer since;
        SchedulerTimes atTick = threadSchedulerTimes();
        qint64 longestMs = 0;
        SchedulerTimes longest;

        Gaps() { since.start(); }
        void tick()
        {
            const qint64 gapMs = since.restart();
            const SchedulerTimes now = threadSchedulerTimes();
            if (gapMs > longestMs) {
                longestMs = gapMs;
                longest = {now.runningUs - atTick.runningUs, now.queuedUs - atTick.queuedUs};
            }
            atTick = now;
        }
        QString text() const
        {
            const qint64 runningMs = longest.runningUs / 1000;
            const qint64 queuedMs = longest.queuedUs / 1000;
            return QStringLiteral("%1 ms (running %2 ms, waiting for a processor %3 ms, blocked %4 ms)")
                    .arg(longestMs)
                    .arg(runningMs)
                    .arg(queuedMs)
                    .arg(std::max<qint64>(0, longestMs - runningMs - queuedMs));
        }
    };
    auto *watcher = new QFutureWatcher<void>(parent);
    auto *ticks = new QTimer(watcher);
    ticks->setTimerType(Qt::PreciseTimer);
    ticks->setInterval(2);
    auto during = std::make_shared<Gaps>();
    auto after = std::make_shared<std::optional<Gaps>>();
    QElapsedTimer trimTook;
    trimTook.start();
    QObject::connect(ticks, &QTimer::timeout, watcher, [during, after] {
        if (*after)
            (*after)->tick();
        else
            during->tick();
    });
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [watcher, during, after, trimTook] {
        during->tick();
        after->emplace();
        QTimer::singleShot(std::max<qint64>(trimTook.elapsed(), 2), watcher, [watcher, during, after] {
            (*after)->tick();
            DebugLog::line(QStringLiteral("[Memory]"),
                           QStringLiteral("longest UI event-loop gap during the trim: %1; in as long after it: %2")
                                   .arg(during->text(), (*after)->text()));
            watcher->deleteLater();
        });
    });
    ticks->start();
    watcher->setFuture(trim);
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
    ClockTimer::singleShot(delayMs, app, [call, app] {
        if (call != latest)
            return;
        if (const std::function<void()> &release = releaseBeforeTrim())
            release();
        watchUiThreadDuring(returnFreedMemory(), app);
    });
}

void setReleaseBeforeTrim(std::function<void()> release)
{
    releaseBeforeTrim() = std::move(release);
}

} // namespace tesk
