#pragma once

#include <coroutine>
#include <deque>
#include <utility>

namespace tesk {

// A first-come, first-served lock for coroutines of one thread: read-modify-write
// sequences that await in the middle (secure-store reads and writes) hold it so that
// overlapping sequences run one after another instead of undoing each other.
//
//     AsyncMutex::Guard guard = co_await mutex.lock();
//
// The guard releases the lock when it goes out of scope and hands it straight to the
// next waiter, in the order they asked; the waiter resumes on the next event-loop turn.
class AsyncMutex {
public:
    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex &) = delete;
    AsyncMutex &operator=(const AsyncMutex &) = delete;

    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex *mutex) : m_mutex(mutex) {}
        Guard(Guard &&other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}
        Guard &operator=(Guard &&other) noexcept
        {
            if (this != &other) {
                release();
                m_mutex = std::exchange(other.m_mutex, nullptr);
            }
            return *this;
        }
        ~Guard() { release(); }
        void release()
        {
            if (auto *mutex = std::exchange(m_mutex, nullptr))
                mutex->unlock();
        }

    private:
        AsyncMutex *m_mutex = nullptr;
    };

    struct LockAwaiter {
        AsyncMutex *mutex;
        bool await_ready() const noexcept
        {
            if (mutex->m_locked)
                return false;
            mutex->m_locked = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { mutex->m_waiters.push_back(handle); }
        Guard await_resume() const noexcept { return Guard(mutex); }
    };

    LockAwaiter lock() { return LockAwaiter{this}; }
    bool isLocked() const { return m_locked; }
    int waiterCount() const { return int(m_waiters.size()); }

private:
    // Hands the lock to the next waiter (resumed from the event loop, never inside the
    // releasing coroutine) or frees it.
    void unlock();

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace tesk
