#include "shell/ui/application_exit.h"

#include "platform/debug/debug_log.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace tesk {

namespace {
std::function<void()> &testHandler()
{
    static std::function<void()> handler;
    return handler;
}

std::vector<std::function<bool()>> &workBeforeQuit()
{
    static std::vector<std::function<bool()>> work;
    return work;
}

bool anyWorkBusy()
{
    const auto &work = workBeforeQuit();
    return std::any_of(work.begin(), work.end(), [](const std::function<bool()> &busy) { return busy(); });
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
    QCoreApplication::exit(0);
}

void ApplicationExit::setHandlerForTesting(std::function<void()> handler)
{
    testHandler() = std::move(handler);
}

void ApplicationExit::addWorkBeforeQuit(std::function<bool()> busy)
{
    workBeforeQuit().push_back(std::move(busy));
}

void ApplicationExit::finishWorkBeforeQuit(int boundMs)
{
    // Events are processed by hand: the application's loop has ended, and a new event
    // loop would return at once. The first turn lets what the closing started (a page's
    // close runs from the event loop) begin its work.
    QElapsedTimer waited;
    waited.start();
    QTimer tick; // wakes the wait below at least every 10 ms
    tick.start(10);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    } while (anyWorkBusy() && waited.elapsed() < boundMs);
    if (anyWorkBusy())
        DebugLog::line(QStringLiteral("[App]"), QStringLiteral("quit: work still running after the wait"));
}

} // namespace tesk
