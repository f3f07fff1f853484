/*
 * Frees memory by running two plugged-in hooks, emptying the image cache and, on request, clearing
 * the classification. The setters and the trims meet in the two static hook slots, which have no
 * lock, so they must not run at the same time on different threads.
 */
#include "catalog/repositories/startup_memory_guard.h"

#include "catalog/classification/classified_catalog_service.h"
#include "platform/memory/image_memory_cache.h"

namespace tesk {

namespace {

std::function<void()> &metadataQueueClearer()
{
    // Built on the first call, so a hook can be set during static initialisation too.
    static std::function<void()> hook;
    return hook;
}

std::function<void()> &assetMemoryPressureHandler()
{
    static std::function<void()> hook;
    return hook;
}

void emptyImageCache()
{
    ImageMemoryCache::instance().clear();
    ImageMemoryCache::instance().clearLiveImages();
}

} // namespace

void StartupMemoryGuard::setMetadataQueueClearer(std::function<void()> clearQueue)
{
    metadataQueueClearer() = std::move(clearQueue);
}

void StartupMemoryGuard::setAssetMemoryPressureHandler(std::function<void()> onMemoryPressure)
{
    assetMemoryPressureHandler() = std::move(onMemoryPressure);
}

void StartupMemoryGuard::trimOnColdEntry()
{
    // An unset std::function throws when called, hence the test.
    if (metadataQueueClearer())
        metadataQueueClearer()();
    emptyImageCache();
}

void StartupMemoryGuard::trimBeforeLibrarySwap(bool clearClassification)
{
    if (metadataQueueClearer())
        metadataQueueClearer()();
    if (assetMemoryPressureHandler())
        assetMemoryPressureHandler()();
    emptyImageCache();
    if (clearClassification)
        ClassifiedCatalogService::instance().clear(false);
}

} // namespace tesk
