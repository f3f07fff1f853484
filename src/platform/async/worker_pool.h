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

// The threads pictures are decoded on, apart from the worker pool: one picture may
// take a second of processor time, and the jobs a screen waits for (search scans,
// the picture disk store's reads and writes) must not queue behind a page of posters
// nor lose their processors to it. Two threads at most (so at most two pictures'
// pixels are held at once), at a niceness above the workers'.
QThreadPool &pictureDecodePool();
constexpr int kPictureDecodeNiceness = 10;

namespace detail {
// Gives the calling thread `niceness`, once per thread.
void settleWorkerThread(int niceness = kWorkerNiceness);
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

// Starts `fn` on the picture decoding pool; the future of its result.
template <typename Fn>
auto startInPictureDecoder(Fn fn)
{
    return QtConcurrent::run(&pictureDecodePool(), [fn = std::move(fn)]() mutable {
        detail::settleWorkerThread(kPictureDecodeNiceness);
        return fn();
    });
}

} // namespace tesk
