#include "app/tesk_playlist_providers.h"

#include "core/account/tesk_account_provider.h"
#include "core/content/sources/m3u_content_source_adapter.h"
#include "features/playlists/application/free_catalog_seeder.h"
#include "features/playlists/application/tesk_playlist_index_provider.h"
#include "features/playlists/application/tesk_playlist_index_sink.h"

namespace tesk {

namespace {

std::function<void(ServiceList &)> &parentalControlEntry()
{
    static std::function<void(ServiceList &)> entry;
    return entry;
}

} // namespace

void TeskPlaylistProviders::setParentalControlEntry(std::function<void(ServiceList &)> addEntry)
{
    parentalControlEntry() = std::move(addEntry);
}

ServiceList TeskPlaylistProviders::build()
{
    ServiceList services;
    services.processWide<TeskAccountProvider>(QStringLiteral("account provider"),
                                              [] { return &TeskAccountProvider::instance(); });
    // Each service takes its place here once it is part of the program (a later entry
    // sits inside the earlier ones). Built once with them: one LocalPlaylistRepository,
    // the ContentSourceRegistry (m3u, xtream over the same M3U adapter with its
    // incremental loader, hdhomerun, jellyfin, emby, plex) and the MultiSourceLoaderService
    // over the repository, the registry and a PlaylistCacheRepository.
    //  1 AppUpdateService            processWide
    //  2 TeskAccountProvider         processWide
    //  3 LiveChannelPlayer           ownedByRoot, WithRoot
    //  4 LiveEpgProvider             processWide
    //  5 EpgCache                    processWide
    //  6 TmdbEnrichmentService       processWide
    //  7 MetadataProvider            ownedByRoot, AtFirstLookup
    //  8 WeatherProvider             processWide
    //  9 ParentalControlService      processWide
    // 10 PlaylistProvider            ownedByRoot, AtFirstLookup (PlaylistService over the repository)
    // 11 PlaylistLoaderProvider      ownedByRoot, AtFirstLookup: seeds the free catalogue,
    //                                then loadActivePlaylist() whether seeding failed or not
    if (parentalControlEntry())
        parentalControlEntry()(services); // slot 9
    return services;
}

ContentSourceRegistry TeskPlaylistProviders::buildSourceRegistry()
{
    // Each adapter takes its place here once it is part of the program: xtream (over
    // the same M3U adapter), hdhomerun, jellyfin, emby, plex. The M3U adapter gets the
    // live guide provider and the active library holder once they exist.
    ContentSourceRegistry::Adapters adapters;
    adapters.insert(ContentSourceType::m3u,
                    std::make_shared<M3uContentSourceAdapter>(M3uContentSourceAdapter::Services{
                        std::make_shared<TeskPlaylistIndexSink>(TeskPlaylistIndexProvider::instance()),
                        FreeCatalogSeeder::appender()}));
    return ContentSourceRegistry(std::move(adapters));
}

} // namespace tesk
