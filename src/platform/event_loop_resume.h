#pragma once

#include <coroutine>
#include <vector>

namespace tesk {

// Resumes `waiters` from the event loop, never inside the caller (which may be in the
// middle of its own event dispatch). Once the application object has begun to go (its
// post routines run, the first step of its destructor), a posted call would be dropped
// unrun and leave the waiters' frames, and every frame awaiting them, parked for good:
// they are resumed at once instead, so their coroutines end.
void resumeFromEventLoop(std::vector<std::coroutine_handle<>> waiters);

// True once the application object has begun to go, or when there is none.
bool applicationEnding();

// Marks the running application object as going. A post routine that ends waits calls
// it first: the operations those waits complete must resume their waiters at once.
void noteApplicationEnding();

} // namespace tesk
