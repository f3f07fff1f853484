#pragma once

#include "platform/async/worker_pool.h"

#include <utility>

namespace tesk {

// Lets go of `value` on a worker thread: freeing a section of a hundred thousand
// entries, a series map built from one, or a cache of a hundred megabytes of images
// keeps a thread busy for tens of milliseconds. Whatever else still shares the value
// keeps it.
template <typename T>
void releaseInWorker(T value)
{
    auto release = [value = std::move(value)]() mutable { value = T(); };
    (void)startInWorker(std::move(release)); // nobody waits for it
}

// Holds a large value for a scope and lets go of it in a worker when the scope ends,
// by whatever exit: a coroutine that drops out at a generation check after reading a
// library would otherwise free it on the UI thread.
template <typename T>
class ReleasedInWorker {
public:
    explicit ReleasedInWorker(T value) : m_value(std::move(value)) {}
    ReleasedInWorker(const ReleasedInWorker &) = delete;
    ReleasedInWorker &operator=(const ReleasedInWorker &) = delete;
    ~ReleasedInWorker() { releaseInWorker(std::move(m_value)); }

    T &operator*() { return m_value; }
    T *operator->() { return &m_value; }

private:
    T m_value;
};

} // namespace tesk
