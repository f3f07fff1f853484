#pragma once

#include <QFuture>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tesk {

namespace detail {

// Resumes the awaiting coroutine on its own thread once `future` has finished, and
// only once: a future can report finished a second time. Taking a future's value
// resets its shared state, and a QPromise destroyed after that (on the thread that
// ran the job) finishes the future again; a waiter resumed by that second signal
// is a coroutine frame that has already ended and been freed.
// Kept as a named local of the awaiting frame, never a temporary inside the co_await.
class FutureFinished {
public:
    explicit FutureFinished(QFuture<void> future) : m_future(std::move(future)) {}
    bool await_ready() const { return m_future.isFinished(); }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept {}

private:
    QFuture<void> m_future;
};

// Rethrows the failure a finished future holds, as the job threw it: QtConcurrent
// wraps any exception that is not a QException in a QUnhandledException whose
// message is only "std::exception", and callers log and show the job's own message.
void rethrowFailure(QFuture<void> future);

} // namespace detail

// The one way this code waits for a QFuture in a coroutine (QCoro's own `co_await
// future` is not used: it resumes the waiter on every finished signal). Resumes the
// caller on its own thread, without blocking its event loop, with the future's value
// moved out of it (a large value is never copied on the caller's thread) or with the
// exception the job threw.
template <typename T>
QCoro::Task<T> awaitFuture(QFuture<T> future)
{
    detail::FutureFinished finished{QFuture<void>(future)};
    co_await finished;
    detail::rethrowFailure(QFuture<void>(future));
    if constexpr (!std::is_void_v<T>) {
        // Cancelled before it got a value (its promise was dropped unfinished).
        if (future.resultCount() == 0)
            throw std::runtime_error("the job ended without a value");
        co_return future.takeResult();
    }
}

} // namespace tesk
