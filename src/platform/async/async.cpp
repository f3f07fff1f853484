/*
 * Yields to the event loop and starts tasks nobody awaits, keeping an atomic count of each. A
 * detached task runs inside a wrapper coroutine that logs its failure and then lowers the running
 * count.
 */
#include "platform/async/async.h"
#include "platform/async/async_counters.h"

#include "platform/debug/debug_log.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

namespace tesk {

namespace {
std::atomic<quint64> g_yields{0};
}

QCoro::Task<> yieldToEventLoop()
{
    g_yields.fetch_add(1, std::memory_order_relaxed);
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

QCoro::Task<> yieldToEventLoop(YieldCounter &counter)
{
    counter.add();
    co_await yieldToEventLoop();
}

quint64 yieldCount()
{
    return g_yields.load(std::memory_order_relaxed);
}

namespace {
std::atomic<int> g_detachedRunning{0};

QCoro::Task<> guarded(QCoro::Task<> task, QByteArray what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        DebugLog::unhandledError(QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    } catch (...) {
        DebugLog::unhandledError(QString::fromUtf8(what) + QStringLiteral(": unknown failure"));
    }
    // Reached after a failure too, since neither handler rethrows.
    g_detachedRunning.fetch_sub(1, std::memory_order_relaxed);
}
} // namespace

void detach(QCoro::Task<> task, const char *what)
{
    // Raised before the wrapper is called: it starts running at the call, so a task that ends
    // without suspending would otherwise take the count from 0 to -1.
    g_detachedRunning.fetch_add(1, std::memory_order_relaxed);
    guarded(std::move(task), QByteArray(what));
}

int detachedTasksRunning()
{
    return g_detachedRunning.load(std::memory_order_relaxed);
}

} // namespace tesk
