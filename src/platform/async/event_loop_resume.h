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

// A wait that only the running event loop can end: a timer, a signal, a reply. Once the
// application object has begun to go, nothing will end it, and its coroutine, with every
// frame awaiting it, would stay parked for good: every such wait alive then is told to
// end at once (endAtApplicationEnd), after the application is marked as going, so what
// the ended waits complete resumes its own waiters at once too. A wait that starts
// another one as it ends has that one ended in a later round, within a bound.
class ApplicationBoundWait {
public:
    ApplicationBoundWait(const ApplicationBoundWait &) = delete;
    ApplicationBoundWait &operator=(const ApplicationBoundWait &) = delete;

protected:
    ApplicationBoundWait();
    virtual ~ApplicationBoundWait();
    // Resumes the waiter, if one is parked, with a result that says the wait was cut short.
    virtual void endAtApplicationEnd() = 0;

private:
    static void endAll();
};

} // namespace tesk
