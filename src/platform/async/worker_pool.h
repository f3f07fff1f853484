#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

class QThreadPool;

namespace tesk {

// The threads every worker job of the program runs on (runInWorker, releaseInWorker,
// image decoding, batch preparation). Not Qt's global pool: the raster painter of the
// software scene graph splits large fills and image scaling across the global pool
// and the painting (UI) thread waits for the pieces, so a job of ours queued there
// ahead of them, such as a poster write waiting tens of milliseconds for its disk
// sync, would hold up the frame for as long.
QThreadPool &workerPool();

// The scheduling niceness of a worker thread on Linux, above the UI thread's 0: on a
// busy device a woken UI thread (and the painter's pieces) take a processor from a
// worker instead of waiting for the worker's time slice to end. A held key keeps
// the workers writing posters while the UI thread draws a frame every 33 ms.
constexpr int kWorkerNiceness = 5;

namespace detail {
// Gives the calling thread the workers' niceness, once per thread.
void settleWorkerThread();
} // namespace detail

// Starts `fn` on the worker pool; the future of its result.
template <typename Fn>
auto startInWorker(Fn fn)
{
    return QtConcurrent::run(&workerPool(), [fn = std::move(fn)]() mutable {
        detail::settleWorkerThread();
        return fn();
    });
}

} // namespace tesk
