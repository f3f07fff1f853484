#include "platform/async/signal_wait.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace tesk {

SignalWait::SignalWait(const QObject *sender)
{
    connect(sender, &QObject::destroyed, this, [this] { finish(false); });
}

void SignalWait::arrive()
{
    finish(true);
}

void SignalWait::finish(bool arrived)
{
    if (m_done)
        return;
    m_done = true;
    m_arrived = arrived;
    if (!m_waiter)
        return; // not awaited yet: the awaiter finds it done
    if (applicationEnding()) {
        resumeWaiter();
        return;
    }
    // Never inside the sender's emission: the waiter may go on to delete the sender.
    m_resumeQueued = true;
    QMetaObject::invokeMethod(
            this,
            [this] {
                m_resumeQueued = false;
                resumeWaiter();
            },
            Qt::QueuedConnection);
}

void SignalWait::endAtApplicationEnd()
{
    if (!m_resumeQueued) {
        finish(false);
        return;
    }
    // The signal came, but the event loop that would resume the waiter runs no more.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    m_resumeQueued = false;
    resumeWaiter();
}

void SignalWait::resumeWaiter()
{
    // The waiter's coroutine may end, and this object with its frame.
    if (std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
        waiter.resume();
}

} // namespace tesk
