/*
 * Lets a coroutine give the event loop a turn, and runs tasks that nobody awaits with their
 * exceptions sent to the debug log.
 */
#include "core/platform/async.h"

#include "core/debug/debug_log.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

namespace tesk {

namespace {
std::atomic<quint64> g_yields{0};
}

QCoro::Task<> yieldToEventLoop()
{
    g_yields.fetch_add(1, std::memory_order_relaxed);
    // The await resumes when this timer fires, which needs a running event loop in the calling
    // thread.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

quint64 yieldCount()
{
    return g_yields.load(std::memory_order_relaxed);
}

namespace {
// Both parameters are taken by value: the coroutine can outlive the call to detach(), and the
// caller's text with it.
QCoro::Task<> guarded(QCoro::Task<> task, QByteArray what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        DebugLog::unhandledError(QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    } catch (...) {
        DebugLog::unhandledError(QString::fromUtf8(what) + QStringLiteral(": unknown failure"));
    }
}
} // namespace

void detach(QCoro::Task<> task, const char *what)
{
    guarded(std::move(task), QByteArray(what));
}

} // namespace tesk
