#include "app/application_hooks.h"

#include "shell/app/profile_parental_link.h"
#include "shell/app/root_services.h"
#include "content/account/local_profile_service.h"
#include "platform/async/async.h"
#include "profiles/user_content/favorite_entry_cache.h"
#include "profiles/user_content/favorite_toggle.h"
#include "profiles/user_content/query_less_id_recovery.h"
#include "profiles/user_content/user_content_state_repository.h"
#include "shell/profile_identity_widgets.h"
#include "profiles/parental/parental_control_service.h"
#include "playlist/loader/playlist_loader.h"
#include "playlist/manager/protected_source_pin_check.h"
#include "playlist_screens/playlist_manager_opener.h"
#include "shell/section_bodies.h"
#include "shell/section_body_panel.h"
#include "shell/shell_status_row.h"
#include "playback/live/my_list_store.h"
#include "profiles/parental/security_service.h"
#include "profiles/parental/pin_dialog.h"
#include "shell/ui/page_host.h"
#include "metadata/images/metadata_scheduler.h"
#include "metadata/images/asset_manager.h"
#include "catalog/repositories/startup_memory_guard.h"
#include "metadata/metadata_config.h"
#include "metadata/metadata_switch.h"
#include "metadata/tmdb_episode_titles.h"
#include "platform/preferences/preferences.h"
#include "metadata/tmdb_enrichment_service.h"
#include "shell/app/app_root.h"
#include "content/epg/epg_bootstrap_service.h"
#include "shell/navigation/shell_seams.h"
#include "playlist/index/lazy_playlist_index.h"
#include "screens/home/home_rail_builder.h"
#include "playback/engine/player_qml_types.h"
#include "playback/live/live_channel_player.h"
#include "playback/tracks/playback_language_repository.h"
#include "playback/history/watch_history_repository.h"
#include "profiles/cloud/cloud_sync_engine.h"
#include "profiles/cloud/supabase_client_holder.h"
#include "settings/update/app_update_dialog.h"
#include "settings/update/app_update_service.h"
#include "weather/weather_state.h"
#include "settings/section/settings_seam_plugs.h"
#include "shell/view_url.h"

namespace tesk {

namespace {

// The live full-screen view's favourite toggle: the one of the live and radio screens.
class UserContentMyList final : public MyListStore {
public:
    bool isInMyList(const QString &id) const override
    {
        return UserContentStateRepository::instance().isInMyList(id);
    }
    QCoro::Task<bool> toggleFavoriteEntry(M3UEntry entry) override
    {
        return tesk::toggleFavoriteEntry(std::move(entry), UserContentStateRepository::instance(),
                                     FavoriteEntryCache::instance());
    }
};

// Editing a protected source asks for the security PIN on the root's dialogs.
QCoro::Task<bool> askSecurityPin()
{
    AppRoot *root = AppRoot::instance();
    if (!root || !root->dialogs())
        co_return false;
    SecurityService &security = SecurityService::instance();
    PinDialogController::Check check = [&security](QString entered) { return security.checkPin(std::move(entered)); };
    co_return co_await showPinDialog(root->dialogs(), std::move(check), &security.lockout());
}

QCoro::Task<> dropExpiredEpisodeTitles()
{
    co_await TmdbEpisodeTitles::dropExpiredSeasons(Preferences::instance());
}

// The start-up step `metadataConfig`: the user's own service keys. Seasons whose episode titles expired stay keys
// of the preference file until read again; they go now, behind the start.
QCoro::Task<> startMetadata()
{
    co_await MetadataConfig::init();
    detach(dropExpiredEpisodeTitles(), "episode titles: expired seasons");
}

// Metadata configuration and the download scheduler, and the enrichment and its switch
// among the root's services.
void addMetadataHooks(StartupHooks &hooks)
{
    hooks.metadataConfig = [] { return startMetadata(); };
    hooks.metadataScheduler = [] {
        MetadataScheduler::instance().setMaxConcurrent(2);
        StartupMemoryGuard::setMetadataQueueClearer([] { MetadataScheduler::instance().clearQueue(); });
        StartupMemoryGuard::setAssetMemoryPressureHandler([] { AssetManager::instance().onMemoryPressure(); });
        // A record's poster goes into the poster store as soon as the record arrives.
        TmdbEnrichmentService::instance().setPosterPrewarmer(&TmdbEnrichmentService::prewarmIntoPosterStore);
    };
    RootServices::setMetadataEntries([](ServiceList &services) {
        services.processWide<TmdbEnrichmentService>(QStringLiteral("metadata enrichment"),
                                                    [] { return &TmdbEnrichmentService::instance(); });
        services.ownedByRoot<MetadataSwitch>(QStringLiteral("metadata switch"), ServiceList::Creation::AtFirstLookup,
                                               [](QObject *root) { return new MetadataSwitch(root); });
    });
}

// What the shell reads of the services above it and beside it: the page stack for Back,
// parental control for the list column, the catalogue's ordered rows, and the steps
// that follow the stored accounts at the shell's start.
void plugShellSeams()
{
    ShellSeams::Services &seams = ShellSeams::services();
    seams.canPopPage = [] { return AppRoot::instance() && AppRoot::instance()->pages()->canPop(); };
    seams.popPage = [] {
        if (AppRoot::instance())
            AppRoot::instance()->pages()->requestPop();
    };
    seams.groupBlockTest = [] { return ParentalControlService::instance().groupBlockTest(); };
    seams.hideAdultGroups = [] {
        const ParentalControlService &parental = ParentalControlService::instance();
        return parental.state().pinEnabled && !parental.isSessionUnlocked();
    };
    // Blocked playlists are left out of the content: the loader treats them as disabled.
    RootServices::setBlockedPlaylists(
            {.ids = [] { return ParentalControlService::instance().state().blockedPlaylistIds; },
             .subscribe = [](QObject *context, std::function<void()> onChange) {
                 QObject::connect(&ParentalControlService::instance(), &ParentalControlService::changed, context,
                                  std::move(onChange));
             }});
    // The rows are memoised on the seams' revision: a parental change must refresh them.
    QObject::connect(&ParentalControlService::instance(), &ParentalControlService::changed,
                     [] { ShellSeams::bumpRevision(); });
    // The pinned "Favoritos" and history rows hide while the user's lists are empty.
    UserContentStateRepository &userContent = UserContentStateRepository::instance();
    seams.myListAddresses = [&userContent] {
        const QStringList ids = userContent.myList();
        return QSet<QString>(ids.begin(), ids.end());
    };
    seams.myListEmpty = [&userContent] { return userContent.myList().isEmpty(); };
    seams.historyEmpty = [&userContent] { return userContent.history().isEmpty(); };
    QObject::connect(&userContent, &UserContentStateRepository::changed, [] { ShellSeams::bumpRevision(); });
    // The process's one playlist index, which the root lists among its services.
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    followIndexForQueryLessIds(index, userContent);
    ShellSeams::plugIndexRows();
    seams.openPlaylistManager = [] { PlaylistManagerOpener::instance()(false); };
    for (const SectionBody &body : kProgramSectionBodies)
        SectionBodyPanel::registerBody(body.kind, body.url());
    // Home's billboard preloads the index's sections once per index at its first refresh.
    HomeRailBuilder::followIndexResets(index);
    seams.leftHome = [] { ImageWarmupService::instance().onLeaveHome(); };
    seams.afterAccountsLoaded = [&index] {
        detach(index.loadGroupOrderModes(), "group order modes");
        detach(EpgBootstrapService::instance().syncFromStoredPlaylists(), "guide sync");
    };
}

// Security PIN, parental control, user lists and local profiles, in the order the
// start sequence gives them: the lists load unscoped, the profiles then hand them the
// active profile's prefix, and parental control follows the active profile.
void addProfileHooks(StartupHooks &hooks)
{
    hooks.security = [] { return SecurityService::instance().init(); };
    hooks.parentalControl = [] { return ParentalControlService::instance().init(); };
    hooks.userContent = [] { return UserContentStateRepository::instance().load(); };
    hooks.localProfiles = [] {
        LocalProfileService::instance().setScopeSink(&UserContentStateRepository::instance());
        return LocalProfileService::instance().init();
    };
    hooks.activeParentalProfile = [] {
        return applyActiveProfile(LocalProfileService::instance(), ParentalControlService::instance());
    };
    hooks.followProfileChanges = [] {
        followActiveProfile(LocalProfileService::instance(), ParentalControlService::instance());
        // The shell's avatar, greeting and header show the active profile.
        const auto showActive = [] {
            const LocalProfile active = LocalProfileService::instance().active();
            ShellActiveProfile::instance().set(active.id, active.name, active.color);
        };
        showActive();
        QObject::connect(&LocalProfileService::instance(), &LocalProfileService::changed, showActive);
    };
    static UserContentMyList myList;
    MyListStore::setInstance(&myList);
    ProtectedSourcePinCheck::instance().pinEnabled = [] { return SecurityService::instance().config().pinEnabled; };
    ProtectedSourcePinCheck::instance().ask = [] { return askSecurityPin(); };
    RootServices::setUserContentScopeSink(
            [](QString scope) { detach(UserContentStateRepository::instance().setScope(std::move(scope)), "user content scope"); });
    // The profile section's body, and the expiry badge of the shell's status row.
    SectionBodyPanel::registerBody(ContentType::profile, viewUrl(u"Tesk.Profiles", u"ProfileBodyView"));
    ShellStatusRow::registerView(ShellStatusRow::Slot::expiryBadge,
                                 viewUrl(u"Tesk.Profiles", u"ExpiryNotificationBadgeView"));
    RootServices::setParentalControlEntry([](ServiceList &services) {
        services.processWide<ParentalControlService>(QStringLiteral("parental control"),
                                                     [] { return &ParentalControlService::instance(); });
    });
}

// The backend client and the cloud sync, with the scopes whose owners live above the
// profiles' library.
void addCloudHooks(StartupHooks &hooks)
{
    hooks.backendClient = [] { return SupabaseClientHolder::init(); };
    hooks.cloudSync = [] {
        CloudSyncEngine &engine = CloudSyncEngine::instance();
        engine.registerWorkerBuiltScope(
                QStringLiteral("watch_history"),
                [] { return WatchHistoryRepository::instance().exportPayloadBuilderAfterCatchUp(); },
                [](Json payload, bool) -> QCoro::Task<> {
                    co_await WatchHistoryRepository::instance().applyRemoteEntries(std::move(payload));
                },
                [](std::function<void()> notify) {
                    QObject::connect(&WatchHistoryRepository::instance(), &WatchHistoryRepository::changed,
                                     std::move(notify));
                },
                [] { return WatchHistoryRepository::instance().removeAll(); });
        engine.registerScope(
                QStringLiteral("playback_lang"), [] { return PlaybackLanguageRepository::instance().exportPayload(); },
                [](Json payload, bool remoteIsNewer) -> QCoro::Task<> {
                    co_await PlaybackLanguageRepository::instance().applyRemote(std::move(payload), remoteIsNewer);
                },
                [](std::function<void()> notify) { PlaybackLanguageRepository::onPersisted = std::move(notify); },
                [] { return PlaybackLanguageRepository::instance().clear(); });
        engine.registerScope(
                QStringLiteral("weather_places"), [] { return WeatherState::instance().exportPayload(); },
                [](Json payload, bool remoteIsNewer) -> QCoro::Task<> {
                    co_await WeatherState::instance().applyRemote(std::move(payload), remoteIsNewer);
                },
                [](std::function<void()> notify) {
                    QObject::connect(&WeatherState::instance(), &WeatherState::changed, std::move(notify));
                },
                []() -> QCoro::Task<> {
                    WeatherState::instance().removeSavedPlaces();
                    co_return;
                });
        return engine.initialize();
    };
    // The settings' account cards: the signed-in address, the sign-in screen, sign-out.
    plugCloudAccountIntoSettings();
}

// The update service: its start-up step (it returns at once; a record is read behind it)
// and its place among the root's services.
void addUpdateHooks(StartupHooks &hooks)
{
    hooks.appUpdate = [] { return AppUpdateService::instance().init(); };
    // The offer at the shell's start and the reminder pill; the settings' update check.
    AppUpdateDialog::plugIntoShell();
    plugUpdateCheckIntoSettings();
    RootServices::setUpdateEntry([](ServiceList &services) {
        services.processWide<AppUpdateService>(QStringLiteral("update service"), [] { return &AppUpdateService::instance(); });
    });
}

// The weather provider: its start-up step (started, not awaited; it asks nothing before
// the terms are accepted) and its place among the root's services.
void addWeatherHooks(StartupHooks &hooks)
{
    hooks.weather = [] { return WeatherState::instance().init(); };
    RootServices::setWeatherEntry([](ServiceList &services) {
        services.processWide<WeatherState>(QStringLiteral("weather provider"),
                                              [] { return &WeatherState::instance(); });
    });
    SectionBodyPanel::registerBody(ContentType::weather, viewUrl(u"Tesk.Weather", u"WeatherBody"));
}

} // namespace

StartupHooks applicationStartupHooks(QQuickWindow *window)
{
    StartupHooks hooks = defaultStartupHooks(window);
    hooks.mediaEngine = [] {
        registerPlayerQmlTypes();
        // The root makes the one live-channel player with itself (the shell cannot
        // link the playback library, so the factory is handed in here).
        RootServices::setLiveChannelPlayerFactory(
                {QStringLiteral("live channel player"), &LiveChannelPlayer::staticMetaObject,
                 [](QObject *root) { return new LiveChannelPlayer({}, root); }});
    };
    hooks.watchHistory = [] { return WatchHistoryRepository::instance().initialize(); };
    hooks.playbackLanguages = [] { return PlaybackLanguageRepository::instance().initialize(); };
    addProfileHooks(hooks);
    addCloudHooks(hooks);
    addUpdateHooks(hooks);
    addMetadataHooks(hooks);
    addWeatherHooks(hooks);
    plugShellSeams();
    return hooks;
}

} // namespace tesk
