#include "platform/async/async_mutex.h"

#include "platform/async/event_loop_resume.h"

namespace tesk {

void AsyncMutex::unlock()
{
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    // The lock stays taken on the way: no newcomer can slip in before the waiter.
    std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    resumeFromEventLoop({next});
}

} // namespace tesk
