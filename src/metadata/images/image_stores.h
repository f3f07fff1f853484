#pragma once

#include "shell/ui/image_disk_store.h"

#include <QCoro/QCoroTask>

namespace tesk {

// A store of the enrichment: downloads through ImageDownloadService. `folder` replaces the
// one the limits name (tests).
ImageDiskStore metadataImageStore(const ImageStoreLimits &limits, QString folder = QString());

// The five image stores of the enrichment, each made the first time it is used, all
// downloading through ImageDownloadService. Their limits stand with every other store's in
// ImageDiskStore.
struct PosterCacheManager { static ImageDiskStore &instance(); };
struct BackdropCacheManager { static ImageDiskStore &instance(); };
struct LogoCacheManager { static ImageDiskStore &instance(); };
struct RadioCacheManager { static ImageDiskStore &instance(); };
struct GamesCacheManager { static ImageDiskStore &instance(); };

// Empties the stores for the cache settings page.
class ImageCacheService {
public:
    static QCoro::Task<> clearPosters();
    static QCoro::Task<> clearBackdrops();
    static QCoro::Task<> clearLogos();
    static QCoro::Task<> clearRadio();
    static QCoro::Task<> clearGames();
    // The five stores, the views' two stores ("tesk_posters_v1", "tesk_logos_v1"), the hero
    // panels' blurred backdrops and the views' memory cache, all at once; done when all are
    // empty.
    static QCoro::Task<> clearAll();
};

} // namespace tesk
