#include "app/tesk_playlist_providers.h"

#include "core/account/tesk_account_provider.h"
#include "core/content/sources/emby_content_source_adapter.h"
#include "core/content/sources/hdhomerun_content_source_adapter.h"
#include "core/content/sources/jellyfin_content_source_adapter.h"
#include "core/content/sources/m3u_content_source_adapter.h"
#include "core/content/sources/plex_content_source_adapter.h"
#include "core/content/sources/xtream_content_source_adapter.h"
#include "features/playlists/application/free_catalog_seeder.h"
#include "features/playlists/application/tesk_playlist_index_provider.h"
#include "features/playlists/application/tesk_playlist_index_sink.h"

namespace tesk {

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
    return services;
}

ContentSourceRegistry TeskPlaylistProviders::buildSourceRegistry()
{
    // One M3U adapter serves M3U sources and, through the very same object, the
    // Xtream Codes fall-back and its background export load. The M3U adapter gets the
    // live guide provider and the active library holder once they exist.
    const auto m3u = std::make_shared<M3uContentSourceAdapter>(M3uContentSourceAdapter::Services{
        std::make_shared<TeskPlaylistIndexSink>(TeskPlaylistIndexProvider::instance()), FreeCatalogSeeder::appender()});
    ContentSourceRegistry::Adapters adapters;
    adapters.insert(ContentSourceType::m3u, m3u);
    adapters.insert(ContentSourceType::xtream, std::make_shared<XtreamContentSourceAdapter>(m3u));
    adapters.insert(ContentSourceType::hdhomerun, std::make_shared<HdhomerunContentSourceAdapter>());
    adapters.insert(ContentSourceType::jellyfin, std::make_shared<JellyfinContentSourceAdapter>());
    adapters.insert(ContentSourceType::emby, std::make_shared<EmbyContentSourceAdapter>());
    adapters.insert(ContentSourceType::plex, std::make_shared<PlexContentSourceAdapter>());
    return ContentSourceRegistry(std::move(adapters));
}

} // namespace tesk
