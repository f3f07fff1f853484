#include "shell/ui/left_screens_release.h"

#include "platform/debug/debug_log.h"

#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickWindow>

namespace tesk {

void releaseLeftScreens(QQmlEngine *engine, QQuickWindow *window)
{
    QElapsedTimer took;
    took.start();
    if (engine) {
        // Collected first: the components the collected objects were made from are
        // then unused and go with the trim.
        engine->collectGarbage();
        engine->trimComponentCache();
    }
    if (window)
        window->releaseResources();
    DebugLog::line(QStringLiteral("[Memory]"),
                   QStringLiteral("released the left screens' views in %1 ms").arg(took.elapsed()));
}

} // namespace tesk
