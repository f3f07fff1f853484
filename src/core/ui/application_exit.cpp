/*
 * Ends the program by closing its top-level windows and leaving the event loop, unless a test
 * handler is set, which then runs instead.
 */
#include "core/ui/application_exit.h"

#include "core/debug/debug_log.h"

#include <QGuiApplication>
#include <QWindow>

namespace tesk {

namespace {
std::function<void()> &testHandler()
{
    static std::function<void()> handler;
    return handler;
}
} // namespace

void ApplicationExit::request()
{
    if (testHandler()) {
        testHandler()();
        return;
    }
    DebugLog::line(QStringLiteral("[App]"), QStringLiteral("exit requested"));
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows)
        window->close();
    // Runs whatever close() returned, so a window that refuses to close does not stop the exit.
    QCoreApplication::exit(0);
}

void ApplicationExit::setHandlerForTesting(std::function<void()> handler)
{
    testHandler() = std::move(handler);
}

} // namespace tesk
