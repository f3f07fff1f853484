#pragma once

#include <QtConcurrent/QtConcurrentRun>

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
    (void)QtConcurrent::run(std::move(release)); // nobody waits for it
}

} // namespace tesk
