#pragma once

class QThreadPool;

namespace tesk {

// The threads every worker job of the program runs on (runInWorker, releaseInWorker,
// image decoding, batch preparation). Not Qt's global pool: the raster painter of the
// software scene graph splits large fills and image scaling across the global pool
// and the painting (UI) thread waits for the pieces, so a job of ours queued there
// ahead of them, such as a poster write waiting tens of milliseconds for its disk
// sync, would hold up the frame for as long.
QThreadPool &workerPool();

} // namespace tesk
