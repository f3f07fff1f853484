/*
 * Runs one release pass over the QML engine and then the window, and logs its cost both as elapsed
 * time and as processor time.
 */
#include "shell/ui/left_screens_release.h"

#include "platform/debug/debug_log.h"
#include "platform/memory/thread_processor_time.h"

#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickWindow>


namespace tesk {

void releaseLeftScreens(QQmlEngine *engine, QQuickWindow *window)
{
    QElapsedTimer took;
    took.start();
    // Elapsed time also counts waiting: 40 ms elapsed with 15 ms of processor means the thread was
    // off the processor for about 25 ms.
    const qint64 startedMs = threadProcessorMs();
    qint64 collectedMs = 0;
    if (engine) {
        // Collected first: the components the collected objects were made from are
        // then unused and go with the trim.
        engine->collectGarbage();
        // Read before the trim so that this share covers the collection alone; without an engine
        // it stays 0.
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
