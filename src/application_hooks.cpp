#include "application_hooks.h"

#include "app/profile_parental_link.h"
#include "app/tesk_playlist_providers.h"
#include "core/account/local_profile_service.h"
#include "core/platform/async.h"
#include "core/user_content/user_content_state_repository.h"
#include "features/account/application/parental_control_service.h"
#include "features/playlists/application/protected_source_pin_check.h"
#include "features/player/my_list_store.h"
#include "features/security/application/security_service.h"
#include "features/security/presentation/pin_dialog.h"
#include "app/tesk_app.h"
#include "core/player/player_qml_types.h"
#include "features/player/live_channel_player.h"
#include "features/player/playback_language_repository.h"
#include "features/player/watch_history_repository.h"

namespace tesk {

namespace {

// The live full-screen view's favourite toggle over the user's own list.
class UserContentMyList final : public MyListStore {
public:
    bool isInMyList(const QString &id) const override
    {
        return UserContentStateRepository::instance().isInMyList(id);
    }
    QCoro::Task<bool> toggleMyList(QString id) override
    {
        co_await UserContentStateRepository::instance().toggleMyList(id);
        co_return UserContentStateRepository::instance().isInMyList(id);
    }
};

// Editing a protected source asks for the security PIN on the root's dialogs.
QCoro::Task<bool> askSecurityPin()
{
    TeskApp *root = TeskApp::instance();
    if (!root || !root->dialogs())
        co_return false;
    SecurityService &security = SecurityService::instance();
    PinDialogController::Check check = [&security](QString entered) { return security.checkPin(std::move(entered)); };
    co_return co_await showPinDialog(root->dialogs(), std::move(check), &security.lockout());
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
    };
    static UserContentMyList myList;
    MyListStore::setInstance(&myList);
    ProtectedSourcePinCheck::instance().pinEnabled = [] { return SecurityService::instance().config().pinEnabled; };
    ProtectedSourcePinCheck::instance().ask = [] { return askSecurityPin(); };
    TeskPlaylistProviders::setUserContentScopeSink(
            [](QString scope) { detach(UserContentStateRepository::instance().setScope(std::move(scope)), "user content scope"); });
    TeskPlaylistProviders::setParentalControlEntry([](ServiceList &services) {
        services.processWide<ParentalControlService>(QStringLiteral("parental control"),
                                                     [] { return &ParentalControlService::instance(); });
    });
}

} // namespace

StartupHooks applicationStartupHooks(QQuickWindow *window)
{
    StartupHooks hooks = defaultStartupHooks(window);
    hooks.mediaEngine = [] {
        registerPlayerQmlTypes();
        // The root makes the one live-channel player with itself (the shell cannot
        // link the playback library, so the factory is handed in here).
        TeskPlaylistProviders::setLiveChannelPlayerFactory(
                {QStringLiteral("live channel player"), &LiveChannelPlayer::staticMetaObject,
                 [](QObject *root) { return new LiveChannelPlayer({}, root); }});
    };
    hooks.watchHistory = [] { return WatchHistoryRepository::instance().initialize(); };
    hooks.playbackLanguages = [] { return PlaybackLanguageRepository::instance().initialize(); };
    addProfileHooks(hooks);
    return hooks;
}

} // namespace tesk
