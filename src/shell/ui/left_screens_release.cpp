#include "shell/ui/left_screens_release.h"

#include "platform/debug/debug_log.h"

#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickWindow>

#include <ctime>

namespace tesk {

namespace {

// The UI thread's own processor time in milliseconds: on a busy machine the elapsed
// time says more about the load (and a heap trim holding the allocator) than about
// the release.
qint64 threadProcessorMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

void releaseLeftScreens(QQmlEngine *engine, QQuickWindow *window)
{
    QElapsedTimer took;
    took.start();
    const qint64 startedMs = threadProcessorMs();
    qint64 collectedMs = 0;
    if (engine) {
        // Collected first: the components the collected objects were made from are
        // then unused and go with the trim.
        engine->collectGarbage();
        collectedMs = threadProcessorMs() - startedMs;
        engine->trimComponentCache();
    }
    if (window)
        window->releaseResources();
    DebugLog::line(QStringLiteral("[Memory]"),
                   QStringLiteral("released the left screens' views in %1 ms (%2 ms of processor, %3 ms of it "
                                  "collecting the scripts' garbage)")
                           .arg(took.elapsed())
                           .arg(threadProcessorMs() - startedMs)
                           .arg(collectedMs));
}

} // namespace tesk
