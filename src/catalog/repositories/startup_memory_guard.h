#pragma once

#include <functional>

namespace tesk {

// Empties the caches that grow with a large catalogue: queued metadata requests,
// pending asset requests, the in-memory image cache and the classification.
class StartupMemoryGuard {
public:
    // The metadata request queue and the asset manager belong to the metadata
    // enrichment, which plugs its operations in here; empty hooks do nothing.
    static void setMetadataQueueClearer(std::function<void()> clearQueue);
    static void setAssetMemoryPressureHandler(std::function<void()> onMemoryPressure);

    // The user left the home section for a section of another kind.
    static void trimOnColdEntry();
    // Before a library swap; the activation itself passes false (it reschedules the
    // classification instead).
    static void trimBeforeLibrarySwap(bool clearClassification = true);
};

} // namespace tesk
