/*
 * Builds the enrichment's disk stores and empties them on request. Each store gets the same
 * download function, so their fetches all meet in ImageDownloadService and its shared queue. The
 * clear functions work on the same singletons the managers hand out, and clearAll() adds the
 * views' stores and the memory cache.
 */
#include "metadata/images/image_stores.h"

#include "metadata/images/image_download_service.h"
#include "platform/memory/image_memory_cache.h"

#include <vector>

namespace tesk {

namespace {

// Takes the address by value, because the coroutine may still need it after the caller's text is
// gone.
QCoro::Task<std::optional<QByteArray>> downloadThroughFileService(QString address)
{
    ImageDownloadService::Download download = co_await ImageDownloadService::instance().get(std::move(address));
    // The store learns of a failure only through the missing bytes; the error text ends here.
    co_return download.bytes;
}

} // namespace

ImageDiskStore metadataImageStore(const ImageStoreLimits &limits, QString folder)
{
    // A plain function is passed rather than an object's method, so the store depends on no object
    // that could be destroyed before it.
    return ImageDiskStore(limits, std::move(folder), &downloadThroughFileService);
}

ImageDiskStore &PosterCacheManager::instance()
{
    // Built on the first call and kept until the program ends, so everyone who asks works on one
    // store. The other four managers do the same.
    static ImageDiskStore store = metadataImageStore(ImageDiskStore::kMetadataPosters);
    return store;
}

ImageDiskStore &BackdropCacheManager::instance()
{
    static ImageDiskStore store = metadataImageStore(ImageDiskStore::kMetadataBackdrops);
    return store;
}

ImageDiskStore &LogoCacheManager::instance()
{
    static ImageDiskStore store = metadataImageStore(ImageDiskStore::kMetadataLogos);
    return store;
}

ImageDiskStore &RadioCacheManager::instance()
{
    static ImageDiskStore store = metadataImageStore(ImageDiskStore::kMetadataRadio);
    return store;
}

ImageDiskStore &GamesCacheManager::instance()
{
    static ImageDiskStore store = metadataImageStore(ImageDiskStore::kMetadataGames);
    return store;
}

QCoro::Task<> ImageCacheService::clearPosters() { co_await PosterCacheManager::instance().clear(); }
QCoro::Task<> ImageCacheService::clearBackdrops() { co_await BackdropCacheManager::instance().clear(); }
QCoro::Task<> ImageCacheService::clearLogos() { co_await LogoCacheManager::instance().clear(); }
QCoro::Task<> ImageCacheService::clearRadio() { co_await RadioCacheManager::instance().clear(); }
QCoro::Task<> ImageCacheService::clearGames() { co_await GamesCacheManager::instance().clear(); }

QCoro::Task<> ImageCacheService::clearAll()
{
    // Started together (tasks run at once), then each awaited.
    std::vector<QCoro::Task<>> clears;
    // Each call returns at its first real suspension, so the next clear starts without waiting for
    // the one before it to finish.
    clears.push_back(clearPosters());
    clears.push_back(clearBackdrops());
    clears.push_back(clearLogos());
    clears.push_back(clearRadio());
    clears.push_back(clearGames());
    // The views' own stores hold the same kinds of picture.
    clears.push_back(ImageDiskStore::posters().clear());
    clears.push_back(ImageDiskStore::logos().clear());
    clears.push_back(ImageDiskStore::blurredBackdrops().clear());
    // Not awaited: it runs once the disk clears are started, before this coroutine first waits for
    // one.
    ImageMemoryCache::instance().clear();
    // Awaiting in order still waits for the slowest clear, since a task that has already finished
    // lets the loop go straight on.
    for (QCoro::Task<> &clear : clears)
        co_await std::move(clear);
}

} // namespace tesk
