/*
 * Answers memory pressure by emptying the scheduler's queue, which ends waiting tasks unrun and
 * leaves running ones alone; its singletons are made when first asked for.
 */
#include "metadata/images/tesk_asset_manager.h"

#include "metadata/images/metadata_scheduler.h"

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
