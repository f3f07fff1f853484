#include "metadata/images/image_stores.h"

#include "metadata/images/tesk_file_service.h"
#include "platform/memory/image_memory_cache.h"

#include <vector>

namespace tesk {

namespace {

QCoro::Task<std::optional<QByteArray>> downloadThroughFileService(QString address)
{
    TeskFileService::Download download = co_await TeskFileService::instance().get(std::move(address));
    co_return download.bytes;
}

} // namespace

TeskImageDiskStore metadataImageStore(const ImageStoreLimits &limits, QString folder)
{
    return TeskImageDiskStore(limits, std::move(folder), &downloadThroughFileService);
}

TeskImageDiskStore &PosterCacheManager::instance()
{
    static TeskImageDiskStore store = metadataImageStore(TeskImageDiskStore::kMetadataPosters);
    return store;
}

TeskImageDiskStore &BackdropCacheManager::instance()
{
    static TeskImageDiskStore store = metadataImageStore(TeskImageDiskStore::kMetadataBackdrops);
    return store;
}

TeskImageDiskStore &LogoCacheManager::instance()
{
    static TeskImageDiskStore store = metadataImageStore(TeskImageDiskStore::kMetadataLogos);
    return store;
}

TeskImageDiskStore &RadioCacheManager::instance()
{
    static TeskImageDiskStore store = metadataImageStore(TeskImageDiskStore::kMetadataRadio);
    return store;
}

TeskImageDiskStore &GamesCacheManager::instance()
{
    static TeskImageDiskStore store = metadataImageStore(TeskImageDiskStore::kMetadataGames);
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
    clears.push_back(clearPosters());
    clears.push_back(clearBackdrops());
    clears.push_back(clearLogos());
    clears.push_back(clearRadio());
    clears.push_back(clearGames());
    // The views' own stores hold the same kinds of picture.
    clears.push_back(TeskImageDiskStore::posters().clear());
    clears.push_back(TeskImageDiskStore::logos().clear());
    clears.push_back(TeskImageDiskStore::blurredBackdrops().clear());
    ImageMemoryCache::instance().clear();
    for (QCoro::Task<> &clear : clears)
        co_await std::move(clear);
}

} // namespace tesk
