#pragma once

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace tesk::testing {

// Runs a nested event loop until `task` finishes and returns its value, rethrowing
// its failure (QCoro::waitFor hangs when the awaited task throws). Fails with an
// exception when the task is not done after `timeoutMs` of real time.
template <typename T>
T waitFor(QCoro::Task<T> task, int timeoutMs = 60000)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    auto runner = [](QCoro::Task<T> inner, QEventLoop *loopPtr, bool *donePtr, std::exception_ptr *errorPtr,
                     decltype(value) *valuePtr) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                *valuePtr = true;
            } else {
                valuePtr->emplace(co_await std::move(inner));
            }
        } catch (...) {
            *errorPtr = std::current_exception();
        }
        *donePtr = true;
        loopPtr->quit();
    };
    auto running = runner(std::move(task), &loop, &done, &error, &value);
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(1); });
        loop.exec();
    }
    if (!done)
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

// waitFor under a name of its own: unqualified, waitFor would also find QCoro's own
// through argument lookup.
template <typename T>
T wait(QCoro::Task<T> task)
{
    return tesk::testing::waitFor(std::move(task));
}

// Runs the event loop until `done` (real time, at most `timeoutMs`), one pass at a
// time, so the condition is checked between slices of work.
inline bool pumpUntil(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::usleep(100); // the step of the poll: a condition of other threads posts nothing
    }
    return true;
}

// Runs the event loop until every event posted to the main thread before this call
// has been delivered (posted events arrive in order): the point at which whatever a
// call queued for later has happened, or can no longer be on its way.
inline bool deliverPostedEvents(int timeoutMs = 20000)
{
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
            QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return pumpUntil([reached] { return *reached; }, timeoutMs);
}

// Delivers what is posted and deletes what was deleted later, until neither leaves
// more behind (a deletion can post, a delivery can delete later): what the work before
// this call let go of is gone by its return, so a measurement after it is not moved by
// an object that dies inside it. Deferred deletes are not done by a nested event loop
// on their own; asked for by name, they are.
inline bool settlePostedEventsAndDeletes(int rounds = 8)
{
    for (int round = 0; round < rounds; ++round) {
        if (!deliverPostedEvents())
            return false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return deliverPostedEvents();
}

} // namespace tesk::testing
