/*
 * Passes memory pressure on to the metadata scheduler, whose dropped tasks still complete, and
 * builds each singleton on its first use.
 */
#include "metadata/images/asset_manager.h"

#include "metadata/images/metadata_scheduler.h"

namespace tesk {

AssetManager &AssetManager::instance()
{
    static AssetManager manager;
    return manager;
}

void AssetManager::onMemoryPressure()
{
    MetadataScheduler::instance().clearQueue();
}

ImageWarmupService &ImageWarmupService::instance()
{
    static ImageWarmupService service;
    return service;
}

} // namespace tesk
