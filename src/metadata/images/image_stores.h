#pragma once

#include "shell/ui/tesk_image_disk_store.h"

#include <QCoro/QCoroTask>

namespace tesk {

// A store of the enrichment: downloads through TeskFileService. `folder` replaces the
// one the limits name (tests).
TeskImageDiskStore metadataImageStore(const ImageStoreLimits &limits, QString folder = QString());

// The five image stores of the enrichment, each made the first time it is used, all
// downloading through TeskFileService. Their limits stand with every other store's in
// TeskImageDiskStore.
struct PosterCacheManager { static TeskImageDiskStore &instance(); };
struct BackdropCacheManager { static TeskImageDiskStore &instance(); };
struct LogoCacheManager { static TeskImageDiskStore &instance(); };
struct RadioCacheManager { static TeskImageDiskStore &instance(); };
struct GamesCacheManager { static TeskImageDiskStore &instance(); };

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
