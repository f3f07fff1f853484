#pragma once

#include "core/platform/worker_pool.h"

#include <cstdlib>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tesk {

// Hands memory freed by the process back to the system. glibc keeps the blocks of
// freed small allocations (a section's hundred thousand entry texts, say) in its
// arenas for later use, so the resident size stays at its peak long after the data
// is gone; this gives back every whole free page of every arena. It walks all the
// arenas while holding their locks: call it in a worker, after a big free, never in a
// loop. Elsewhere than glibc it does nothing.
inline void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Lets go of `value` in a worker, then hands the memory back: for the large values
// whose many small blocks would otherwise stay with the process (a whole list's
// sections when another list replaces it). Whatever still shares the value keeps it.
template <typename T>
void releaseReturningMemory(T value)
{
    auto release = [value = std::move(value)]() mutable {
        value = T();
        returnFreedMemory();
    };
    (void)startInWorker(std::move(release)); // nobody waits for it
}

} // namespace tesk
