#include "main.h"

#include "app/app_startup.h"
#include "app/error_hooks.h"
#include "app/tesk_playlist_providers.h"
#include "core/cache/images/image_stores.h"
#include "core/cache/images/metadata_scheduler.h"
#include "core/cache/images/tesk_asset_manager.h"
#include "core/content/repositories/startup_memory_guard.h"
#include "core/metadata/metadata_config.h"
#include "core/metadata/metadata_provider.h"
#include "core/metadata/tmdb_enrichment_service.h"
#include "core/platform/platform_channels.h"
#include "core/player/player_qml_types.h"
#include "features/player/playback_language_repository.h"
#include "features/player/watch_history_repository.h"

#include <QQuickWindow>
#include <QString>

namespace {

// The shell's hooks plus those of the subsystems above it, which only this library
// links. A hook that throws is logged and the sequence goes on (playback then stays
// unavailable, for instance), so the root is always shown.
tesk::StartupHooks applicationStartupHooks(QQuickWindow *window)
{
    tesk::StartupHooks hooks = tesk::defaultStartupHooks(window);
    hooks.metadataConfig = [] { return tesk::MetadataConfig::init(); };
    hooks.metadataScheduler = [] {
        tesk::MetadataScheduler::instance().setMaxConcurrent(2);
        tesk::StartupMemoryGuard::setMetadataQueueClearer([] { tesk::MetadataScheduler::instance().clearQueue(); });
        tesk::StartupMemoryGuard::setAssetMemoryPressureHandler(
                [] { tesk::TeskAssetManager::instance().onMemoryPressure(); });
        // A record's poster goes into the poster store as soon as the record arrives.
        tesk::TmdbEnrichmentService::instance().setPosterPrewarmer(
                [](const QString &address) { tesk::PosterCacheManager::instance().prewarm(address); });
    };
    hooks.mediaEngine = [] { tesk::registerPlayerQmlTypes(); };
    hooks.watchHistory = [] { return tesk::WatchHistoryRepository::instance().initialize(); };
    hooks.playbackLanguages = [] { return tesk::PlaybackLanguageRepository::instance().initialize(); };
    return hooks;
}

// Entries 6 and 7 of the root's services.
void addMetadataEntries(tesk::ServiceList &services)
{
    services.processWide<tesk::TmdbEnrichmentService>(QStringLiteral("metadata enrichment"),
                                                      [] { return &tesk::TmdbEnrichmentService::instance(); });
    services.ownedByRoot<tesk::MetadataProvider>(QStringLiteral("metadata switch"),
                                                 tesk::ServiceList::Creation::AtFirstLookup,
                                                 [](QObject *root) { return new tesk::MetadataProvider(root); });
}

} // namespace

int tesk_app_main(void *window, int, const char *const *)
{
    auto *quickWindow = static_cast<QQuickWindow *>(window);
    if (!quickWindow)
        return 1;
    tesk::TeskPlaylistProviders::setMetadataEntries(addMetadataEntries);
    tesk::startApplication(applicationStartupHooks(quickWindow));
    return 0;
}

tesk::ChannelRegistrar *tesk_app_channel_registrar()
{
    return &tesk::PlatformChannels::instance();
}

void tesk_app_report_unhandled_error(const char *what)
{
    tesk::ErrorHooks::reportUnhandled(QString::fromUtf8(what ? what : "unknown error"));
}
