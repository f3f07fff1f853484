#include "main.h"

#include "app/app_startup.h"
#include "app/error_hooks.h"
#include "app/profile_parental_link.h"
#include "app/tesk_playlist_providers.h"
#include "core/account/local_profile_service.h"
#include "core/user_content/user_content_state_repository.h"
#include "features/account/application/parental_control_service.h"
#include "features/security/application/security_service.h"
#include "core/platform/platform_channels.h"
#include "core/player/player_qml_types.h"
#include "features/player/playback_language_repository.h"
#include "features/player/watch_history_repository.h"

#include <QQuickWindow>
#include <QString>

namespace {

// Security PIN, parental control, user lists and local profiles, in the order the
// start sequence gives them: the lists load unscoped, the profiles then hand them the
// active profile's prefix, and parental control follows the active profile.
void addProfileHooks(tesk::StartupHooks &hooks)
{
    using namespace tesk;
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
    TeskPlaylistProviders::setParentalControlEntry([](ServiceList &services) {
        services.processWide<ParentalControlService>(QStringLiteral("parental control"),
                                                     [] { return &ParentalControlService::instance(); });
    });
}

// The shell's hooks plus those of the subsystems above it, which only this library
// links. A hook that throws is logged and the sequence goes on (playback then stays
// unavailable, for instance), so the root is always shown.
tesk::StartupHooks applicationStartupHooks(QQuickWindow *window)
{
    tesk::StartupHooks hooks = tesk::defaultStartupHooks(window);
    hooks.mediaEngine = [] { tesk::registerPlayerQmlTypes(); };
    hooks.watchHistory = [] { return tesk::WatchHistoryRepository::instance().initialize(); };
    hooks.playbackLanguages = [] { return tesk::PlaybackLanguageRepository::instance().initialize(); };
    addProfileHooks(hooks);
    return hooks;
}

} // namespace

int tesk_app_main(void *window, int, const char *const *)
{
    auto *quickWindow = static_cast<QQuickWindow *>(window);
    if (!quickWindow)
        return 1;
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
