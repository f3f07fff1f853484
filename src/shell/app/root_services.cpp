#include "shell/app/root_services.h"

#include "content/account/playlist_account_store.h"
#include "catalog/repositories/content_locator.h"
#include "catalog/repositories/startup_memory_guard.h"
#include "content/epg/epg_bootstrap_service.h"
#include "content/epg/epg_cache.h"
#include "content/sources/emby_content_source_adapter.h"
#include "content/sources/hdhomerun_content_source_adapter.h"
#include "content/sources/jellyfin_content_source_adapter.h"
#include "content/sources/m3u_content_source_adapter.h"
#include "content/sources/plex_content_source_adapter.h"
#include "content/sources/xtream_content_source_adapter.h"
#include "platform/async/async.h"
#include "content/epg/live_epg_service.h"
#include "content/playlists/playlist_blocks.h"
#include "playlist/loader/free_catalog_seeder.h"
#include "playlist/loader/multi_source_loader_service.h"
#include "playlist/loader/playlist_loader.h"
#include "playlist/manager/configured_playlists.h"
#include "playlist/index/lazy_playlist_index.h"
#include "playlist/index/playlist_index_feed.h"

namespace tesk {

namespace {

RootServices::RootServiceFactory &liveChannelPlayerFactory()
{
    static RootServices::RootServiceFactory factory;
    return factory;
}

std::function<void(ServiceList &)> &updateEntry()
{
    static std::function<void(ServiceList &)> entry;
    return entry;
}

std::function<void(ServiceList &)> &parentalControlEntry()
{
    static std::function<void(ServiceList &)> entry;
    return entry;
}

RootServices::BlockedPlaylists &blockedPlaylists()
{
    static RootServices::BlockedPlaylists blocked;
    return blocked;
}

std::function<void(ServiceList &)> &weatherEntry()
{
    static std::function<void(ServiceList &)> entry;
    return entry;
}

std::function<void(QString)> &userContentScopeSink()
{
    static std::function<void(QString)> sink;
    return sink;
}

// Nothing is downloaded before the terms are accepted: the loader is made at the
// shell's first lookup, seeds the free catalogue and then loads the active playlist,
// whether seeding worked or not.
// The guide's start sync waits for this first load, however it ends (see build()).
QCoro::Task<> seedThenLoad(LocalPlaylistRepository repository, QPointer<PlaylistLoader> loader)
{
    struct ReleaseGuideSync {
        ~ReleaseGuideSync() { EpgBootstrapService::instance().releaseStartSync(); }
    } release;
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

void RootServices::setLiveChannelPlayerFactory(RootServiceFactory factory)
{
    liveChannelPlayerFactory() = std::move(factory);
}

void RootServices::setUpdateEntry(std::function<void(ServiceList &)> addEntry)
{
    updateEntry() = std::move(addEntry);
}

void RootServices::setParentalControlEntry(std::function<void(ServiceList &)> addEntry)
{
    parentalControlEntry() = std::move(addEntry);
}

void RootServices::setBlockedPlaylists(BlockedPlaylists blocked)
{
    // The guide and the sections probe read the same blocks as the loader.
    PlaylistBlocks::setSource(blocked.ids);
    blockedPlaylists() = std::move(blocked);
}

void RootServices::setWeatherEntry(std::function<void(ServiceList &)> addEntry)
{
    weatherEntry() = std::move(addEntry);
}

void RootServices::setUserContentScopeSink(std::function<void(QString scope)> sink)
{
    userContentScopeSink() = std::move(sink);
}

void RootServices::setMetadataEntries(std::function<void(ServiceList &)> addEntries)
{
    metadataEntries() = std::move(addEntries);
}

ServiceList RootServices::build()
{
    ServiceList services;
    if (updateEntry())
        updateEntry()(services);
    services.processWide<PlaylistAccountStore>(QStringLiteral("account provider"),
                                              [] { return &PlaylistAccountStore::instance(); });
    if (const RootServiceFactory &live = liveChannelPlayerFactory(); live.make && live.type)
        services.ownedByRoot(live.name, live.type, ServiceList::Creation::WithRoot, live.make);
    services.processWide<LiveEpgService>(QStringLiteral("live guide provider"),
                                          [] { return &LiveEpgService::instance(); });
    services.processWide<EpgCache>(QStringLiteral("guide cache"), [] { return &EpgCache::instance(); });
    // What the screens read of the playlist index; only the loader feeds it.
    services.processWide<PlaylistIndexReader>(QStringLiteral("playlist index"),
                                              [] { return &LazyPlaylistIndex::instance(); });
    // The services in their order; those of the libraries above the shell are handed in
    // by the application library (src/app/application_hooks.cpp). Built once with them:
    // one LocalPlaylistRepository, the ContentSourceRegistry (m3u, xtream over the same M3U
    // adapter with its incremental loader, hdhomerun, jellyfin, emby, plex) and the
    // MultiSourceLoaderService over the repository, the registry and a
    // PlaylistCacheRepository.
    //   AppUpdateService            processWide
    //   PlaylistAccountStore         processWide
    //   LiveChannelPlayer           ownedByRoot, WithRoot
    //   LiveEpgService             processWide
    //   EpgCache                    processWide
    //   PlaylistIndexReader         processWide (the playlist index as screens read it)
    //   TmdbEnrichmentService       processWide
    //   MetadataSwitch            ownedByRoot, AtFirstLookup
    //   WeatherState             processWide
    //   ParentalControlService      processWide
    //   ConfiguredPlaylists            ownedByRoot, AtFirstLookup (PlaylistService over the repository)
    //   PlaylistLoader      ownedByRoot, AtFirstLookup: seeds the free catalogue,
    //                               then loadActivePlaylist() whether seeding failed or not
    if (metadataEntries())
        metadataEntries()(services);
    if (weatherEntry())
        weatherEntry()(services);
    if (parentalControlEntry())
        parentalControlEntry()(services);
    // The guide's start sync waits until the first list load has ended: a cold load
    // of a large list is download and index work that a guide download beside it
    // slows down, and it schedules the guide itself with the address it found.
    EpgBootstrapService::instance().holdStartSync();
    LocalPlaylistRepository repository;
    // A detection stores a panel's guide address (with its password) only while its
    // list is still stored, unchanged: a list deleted during its load leaves none.
    PlaylistAccountStore::instance().setOwnerCheck([repository](QString playlistId, QDateTime revision) {
        return repository.holds(std::move(playlistId), std::move(revision));
    });
    const BlockedPlaylists blocked = blockedPlaylists();
    // The loaders feed the process's one index, the one the screens read above.
    MultiSourceLoaderService::Services sourceServices;
    sourceServices.index = &LazyPlaylistIndex::instance();
    sourceServices.blockedPlaylistIds = blocked.ids;
    sourceServices.releaseActiveLibrary = [] { ContentLocator::instance().releaseHeavyLibraryBeforeRebuild(); };
    auto multiSource = std::make_shared<MultiSourceLoaderService>(
            repository, std::make_shared<const ContentSourceRegistry>(buildSourceRegistry()),
            PlaylistCacheRepository(PlaylistCache()), sourceServices);
    // The root's provider is offered to the screens but never loaded: the manager page
    // reads its own.
    services.ownedByRoot<ConfiguredPlaylists>(QStringLiteral("playlist provider"), ServiceList::Creation::AtFirstLookup,
                                           [repository](QObject *root) {
                                               return new ConfiguredPlaylists(PlaylistService(repository), root);
                                           });
    services.ownedByRoot<PlaylistLoader>(
            QStringLiteral("playlist loader"), ServiceList::Creation::AtFirstLookup,
            [repository, multiSource, blocked](QObject *root) {
                PlaylistLoader::Services loaderServices;
                loaderServices.index = &LazyPlaylistIndex::instance();
                loaderServices.setUserContentScope = userContentScopeSink();
                loaderServices.scheduleGuideLoad = [](PlaylistSource playlist, qint64 delayMs,
                                                      std::optional<QString> discoveredEpgUrl,
                                                      std::optional<QString> m3uContent) {
                    EpgBootstrapService::instance().scheduleLoad(std::move(playlist), std::chrono::milliseconds(delayMs),
                                                                 std::move(discoveredEpgUrl), std::move(m3uContent));
                };
                loaderServices.leaveGuide = [] { EpgBootstrapService::instance().leaveActivePlaylist(); };
                loaderServices.activeLibrary.activatePlaylistLibrary = [](ContentLibrary library, bool preview) {
                    ContentLocator::instance().activatePlaylistLibrary(std::move(library), preview);
                };
                loaderServices.activeLibrary.resetToMock = [] { ContentLocator::instance().resetToMock(); };
                loaderServices.activeLibrary.prepareForReload = [] {
                    ContentLocator::instance().scratchCache().clear();
                    StartupMemoryGuard::trimBeforeLibrarySwap();
                };
                auto *loader = new PlaylistLoader(multiSource, std::move(loaderServices), root);
                if (blocked.ids && blocked.subscribe) {
                    auto followBlocks = [loader, ids = blocked.ids, last = blocked.ids()]() mutable {
                        QStringList now = ids();
                        now.sort();
                        last.sort();
                        if (now == last)
                            return;
                        last = now;
                        detach(loader->followBlockedPlaylists(), "playlist loader: follow blocked playlists");
                    };
                    blocked.subscribe(loader, std::move(followBlocks));
                }
                detach(seedThenLoad(repository, QPointer<PlaylistLoader>(loader)),
                       "playlist loader: first load");
                return loader;
            });
    return services;
}

ContentSourceRegistry RootServices::buildSourceRegistry()
{
    // One M3U adapter serves M3U sources and, through the very same object, the
    // Xtream Codes fall-back and its background export load.
    // The adapter only reads the index; the loader hands the bodies over.
    M3uContentSourceAdapter::Services m3uServices{
        [] { return indexSnapshotOf(LazyPlaylistIndex::instance()); }, FreeCatalogSeeder::appender()};
    // The live guide provider is process-wide: the adapter shares it without owning it.
    m3uServices.liveGuide =
        std::shared_ptr<LiveEpgInitializer>(&LiveEpgService::instance(), [](LiveEpgInitializer *) {});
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
