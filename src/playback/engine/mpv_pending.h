#pragma once

#include "platform/async/async.h"
#include "platform/async/event_loop_resume.h"

#include <memory>
#include <utility>

namespace tesk {

// The outcome of one engine operation, for coroutines to wait on. Completed once, on
// the player's thread. Waiters are resumed from the event loop, never inside the call
// that completes the operation: that call runs in the middle of the player's event
// dispatch, and a waiter that reacts by closing the player must not pull the player
// out from under it.
template <typename T>
class MpvPending {
public:
    MpvPending()
        : m_state(std::make_shared<detail::SharedOutcome<T>>())
    {
    }

    bool isDone() const { return m_state->done; }

    // Later calls are ignored: the first outcome stands.
    void complete(T value)
    {
        if (m_state->done)
            return;
        m_state->value.emplace(std::move(value));
        m_state->done = true;
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        resumeFromEventLoop(std::move(waiters));
    }

    detail::OutcomeAwaiter<T> operator co_await() const { return detail::OutcomeAwaiter<T>(m_state); }

private:
    std::shared_ptr<detail::SharedOutcome<T>> m_state;
};

} // namespace tesk
