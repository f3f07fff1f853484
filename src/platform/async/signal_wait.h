#pragma once

#include "platform/async/event_loop_resume.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <coroutine>

namespace tesk {

// One wait for a signal (signalUnlessEnding below). Lives in the waiting coroutine's frame.
class SignalWait final : public QObject, public ApplicationBoundWait {
public:
    explicit SignalWait(const QObject *sender);

    // The signal came: the waiter resumes from the event loop with true.
    void arrive();

    class Awaiter {
    public:
        explicit Awaiter(SignalWait *wait) : m_wait(wait) {}
        bool await_ready() const noexcept { return m_wait->m_done; }
        void await_suspend(std::coroutine_handle<> waiter) { m_wait->m_waiter = waiter; }
        bool await_resume() const noexcept { return m_wait->m_arrived; }

    private:
        SignalWait *m_wait;
    };
    Awaiter untilDone() { return Awaiter(this); }

private:
    void endAtApplicationEnd() override;
    void finish(bool arrived);
    void resumeWaiter();

    std::coroutine_handle<> m_waiter;
    bool m_done = false;
    bool m_arrived = false;
    bool m_resumeQueued = false;
};

// Waits for the next emission of `signal` by `sender`, unless that can no longer come:
// the sender is destroyed, or the application object goes (its event loop, which would
// deliver the signal, runs no more). True when the signal came; false otherwise, at
// once, so the waiting coroutine ends instead of staying parked with every frame that
// awaits it (a secret-store reply that had not come when the program closed).
//
//     const bool finished = co_await signalUnlessEnding(job, &Job::finished);
template <typename Sender, typename Signal>
QCoro::Task<bool> signalUnlessEnding(Sender *sender, Signal signal)
{
    if (!sender || applicationEnding())
        co_return false;
    SignalWait wait(sender);
    QObject::connect(sender, signal, &wait, &SignalWait::arrive);
    const bool arrived = co_await wait.untilDone();
    co_return arrived;
}

} // namespace tesk
