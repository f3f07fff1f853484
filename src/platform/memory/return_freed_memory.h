#pragma once

#include <QFuture>

#include <functional>

namespace tesk {

// Hands the heap's free pages back to the system (glibc's malloc_trim) on a worker
// thread. glibc keeps what the program frees for later allocations: after a screen of
// a hundred thousand entries, a search over the whole list or a section write goes,
// the resident memory would otherwise stay at its peak for the rest of the run. The
// trim walks every arena and took up to a third of a second of processor time on the
// heap of a 300,000-entry list, so it never runs on the UI thread (which still waits
// on an allocation while the trim holds the main arena). A call while one is waiting
// to start joins it.
// The future ends once the memory was returned; callers may ignore it.
QFuture<void> returnFreedMemory();

// The same, `delayMs` on the process clock after the last of a series of calls: what
// a screen change lets go of is freed by workers over the next moments, and one trim
// after they are done returns it all. UI thread only.
void returnFreedMemoryAfter(qint64 delayMs);

// What the UI thread lets go of itself when a delayed trim starts, before the trim (the
// application plugs in its window's and script engine's caches of the screens that
// went); nothing by default. UI thread only.
void setReleaseBeforeTrim(std::function<void()> release);

// The process's resident memory (VmRSS) in KiB, or -1 where /proc does not tell it.
qint64 residentMemoryKiB();

} // namespace tesk
