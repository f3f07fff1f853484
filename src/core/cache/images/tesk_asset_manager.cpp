/*
 * Provides two process-wide objects, each built on first use, and answers memory pressure by
 * having the metadata scheduler clear its queue.
 */
#include "core/cache/images/tesk_asset_manager.h"

#include "core/cache/images/metadata_scheduler.h"

namespace tesk {

TeskAssetManager &TeskAssetManager::instance()
{
    static TeskAssetManager manager;
    return manager;
}

void TeskAssetManager::onMemoryPressure()
{
    MetadataScheduler::instance().clearQueue();
}

ImageWarmupService &ImageWarmupService::instance()
{
    static ImageWarmupService service;
    return service;
}

} // namespace tesk
