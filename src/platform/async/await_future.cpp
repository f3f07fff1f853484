/*
 * Bridges a QFuture to a coroutine: a heap-allocated watcher resumes the waiter from its finished
 * signal, and a stored failure is rethrown unwrapped.
 */
#include "platform/async/await_future.h"

#include <QException>
#include <QFutureWatcher>
#include <QObject>

#include <exception>

namespace tesk::detail {

void FutureFinished::await_suspend(std::coroutine_handle<> handle)
{
    auto *watcher = new QFutureWatcher<void>;
    QObject::connect(
            watcher, &QFutureWatcherBase::finished, watcher,
            [watcher, handle] {
                watcher->deleteLater();
                handle.resume();
            },
            Qt::SingleShotConnection);
    // Set only after connecting, so that the finished signal cannot be missed.
    watcher->setFuture(m_future);
}

void rethrowFailure(QFuture<void> future)
{
    std::exception_ptr failure;
    try {
        future.waitForFinished(); // finished already: only rethrows a stored failure
    } catch (const QUnhandledException &wrapped) {
        // A wrapper holding no inner exception is passed on itself.
        failure = wrapped.exception() ? wrapped.exception() : std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tesk::detail
