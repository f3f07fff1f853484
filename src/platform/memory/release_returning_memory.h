#pragma once

#include "platform/memory/return_freed_memory.h"
#include "platform/async/worker_pool.h"

#include <utility>

namespace tesk {

// Lets go of `value` in a worker, then hands the heap's free pages back to the system:
// for a whole list's entries (the index emptied for another list), whose many small
// text blocks the allocator would otherwise keep. Whatever still shares the value
// keeps it.
template <typename T>
void releaseReturningMemory(T value)
{
    auto release = [value = std::move(value)]() mutable {
        value = T();
        (void)returnFreedMemory(); // the trim starts after the free
    };
    (void)startInWorker(std::move(release)); // nobody waits for it
}

} // namespace tesk
