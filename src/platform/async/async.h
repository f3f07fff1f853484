#pragma once

#include "platform/async/await_future.h"
#include "platform/async/worker_pool.h"

#include <QFuture>

#include <QCoro/QCoroTask>

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tesk {

// Gives the event loop one turn (a zero-length timer), so queued input and paint
// events run between slices of a long job on the UI thread.
QCoro::Task<> yieldToEventLoop();

// How many times yieldToEventLoop() has run in this process; tests read the
// difference around a job to check its yield counts.
quint64 yieldCount();

// Runs `fn` in a worker thread and resumes the caller on its own thread with the
// result. `fn` must own everything it touches: capture values (copies, moved
// buffers), never references or QObjects of the caller's thread. A failure in `fn`
// reaches the caller as the exception `fn` threw.
template <typename Fn>
auto runInWorker(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>>
{
    // Not a coroutine itself: the job starts at the call. Its result is moved to the
    // caller, never copied (a parsed panel list can be large).
    return awaitFuture(startInWorker(std::move(fn)));
}

// Counts up on every new request; work captures a token when it starts and
// drops its result when the token is no longer current.
class Generation {
public:
    using Token = quint64;
    Token next() { return ++m_value; }
    Token current() const { return m_value; }
    bool isCurrent(Token token) const { return token == m_value; }

private:
    Token m_value = 0;
};

namespace detail {

template <typename T>
struct SharedOutcome {
    bool done = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
};

// A class with a constructor, not an aggregate: GCC 12 destroys an aggregate temporary
// written inside a co_await expression twice (its shared state would be released twice).
template <typename T>
struct OutcomeAwaiter {
    explicit OutcomeAwaiter(std::shared_ptr<SharedOutcome<T>> outcome) : state(std::move(outcome)) {}
    std::shared_ptr<SharedOutcome<T>> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
    auto await_resume()
    {
        if (state->error)
            std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>)
            return *state->value;
    }
};

} // namespace detail

// An operation that runs at most once at a time: a caller that arrives while it
// runs waits for the running one and gets its outcome (value or failure).
// Lives on one thread; the operation is started by the first caller.
template <typename T = void>
class SingleFlight {
public:
    bool isRunning() const { return m_state && !m_state->done; }

    QCoro::Task<T> run(std::function<QCoro::Task<T>()> operation)
    {
        if (isRunning()) {
            auto state = m_state;
            co_return co_await detail::OutcomeAwaiter<T>(state);
        }
        auto state = std::make_shared<detail::SharedOutcome<T>>();
        m_state = state;
        drive(state, std::move(operation));
        co_return co_await detail::OutcomeAwaiter<T>(state);
    }

    // Waits for the running operation, if any; never rethrows its failure.
    QCoro::Task<> wait()
    {
        if (!isRunning())
            co_return;
        auto state = m_state;
        try {
            co_await detail::OutcomeAwaiter<T>(state);
        } catch (...) {
        }
    }

    // Forget the running operation: later callers start a new one. The old one
    // still finishes and wakes its own waiters.
    void forget() { m_state.reset(); }

private:
    static QCoro::Task<> drive(std::shared_ptr<detail::SharedOutcome<T>> state,
                               std::function<QCoro::Task<T>()> operation)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await operation();
                state->value = true;
            } else {
                state->value.emplace(co_await operation());
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        auto waiters = std::move(state->waiters);
        for (auto handle : waiters)
            handle.resume();
    }

    std::shared_ptr<detail::SharedOutcome<T>> m_state;
};

// Starts a task nobody awaits, so that a failure inside it is logged instead of lost.
void detach(QCoro::Task<> task, const char *what);

// The task without its result, for detach().
template <typename T>
QCoro::Task<> discardResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}

} // namespace tesk
