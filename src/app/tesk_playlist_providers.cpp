#include "app/tesk_playlist_providers.h"

#include "core/account/tesk_account_provider.h"
#include "core/content/repositories/content_locator.h"
#include "core/content/repositories/startup_memory_guard.h"
#include "core/content/sources/emby_content_source_adapter.h"
#include "core/content/sources/hdhomerun_content_source_adapter.h"
#include "core/content/sources/jellyfin_content_source_adapter.h"
#include "core/content/sources/m3u_content_source_adapter.h"
#include "core/content/sources/plex_content_source_adapter.h"
#include "core/content/sources/xtream_content_source_adapter.h"
#include "core/platform/async.h"
#include "features/playlists/application/free_catalog_seeder.h"
#include "features/playlists/application/multi_source_loader_service.h"
#include "features/playlists/application/playlist_loader_provider.h"
#include "features/playlists/application/tesk_playlist_index_provider.h"
#include "features/playlists/application/tesk_playlist_index_sink.h"

namespace tesk {

namespace {

// Nothing is downloaded before the terms are accepted: the loader is made at the
// shell's first lookup, seeds the free catalogue and then loads the active playlist,
// whether seeding worked or not.
QCoro::Task<> seedThenLoad(LocalPlaylistRepository repository, QPointer<PlaylistLoaderProvider> loader)
{
    co_await FreeCatalogSeeder::ensureSeeded(repository);
    if (loader)
        co_await loader->loadActivePlaylist();
}

std::function<void(ServiceList &)> &metadataEntries()
{
    static std::function<void(ServiceList &)> entries;
    return entries;
}

} // namespace

void TeskPlaylistProviders::setMetadataEntries(std::function<void(ServiceList &)> addEntries)
{
    metadataEntries() = std::move(addEntries);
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
    if (metadataEntries())
        metadataEntries()(services); // entries 6 and 7
    LocalPlaylistRepository repository;
    auto multiSource = std::make_shared<MultiSourceLoaderService>(
            repository, std::make_shared<const ContentSourceRegistry>(buildSourceRegistry()),
            PlaylistCacheRepository(PlaylistCache()));
    services.ownedByRoot<PlaylistLoaderProvider>(
            QStringLiteral("playlist loader"), ServiceList::Creation::AtFirstLookup,
            [repository, multiSource](QObject *root) {
                // Seams still empty: the guide bootstrap and the user-content scope are
                // plugged in with the services that own them.
                PlaylistLoaderProvider::Services loaderServices;
                loaderServices.activeLibrary.activatePlaylistLibrary = [](ContentLibrary library, bool preview) {
                    ContentLocator::instance().activatePlaylistLibrary(std::move(library), preview);
                };
                loaderServices.activeLibrary.resetToMock = [] { ContentLocator::instance().resetToMock(); };
                loaderServices.activeLibrary.prepareForReload = [] {
                    ContentLocator::instance().scratchCache().clear();
                    StartupMemoryGuard::trimBeforeLibrarySwap();
                };
                auto *loader = new PlaylistLoaderProvider(multiSource, std::move(loaderServices), root);
                detach(seedThenLoad(repository, QPointer<PlaylistLoaderProvider>(loader)),
                       "playlist loader: first load");
                return loader;
            });
    return services;
}

ContentSourceRegistry TeskPlaylistProviders::buildSourceRegistry()
{
    // One M3U adapter serves M3U sources and, through the very same object, the
    // Xtream Codes fall-back and its background export load. The M3U adapter gets the
    // live guide provider once it exists.
    M3uContentSourceAdapter::Services m3uServices{
        std::make_shared<TeskPlaylistIndexSink>(TeskPlaylistIndexProvider::instance()), FreeCatalogSeeder::appender()};
    m3uServices.releaseActiveLibrary = [] { ContentLocator::instance().releaseHeavyLibraryBeforeRebuild(); };
    const auto m3u = std::make_shared<M3uContentSourceAdapter>(std::move(m3uServices));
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
