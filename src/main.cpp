#include "main.h"

#include "app/app_startup.h"
#include "app/error_hooks.h"
#include "app/tesk_playlist_providers.h"
#include "core/platform/platform_channels.h"
#include "core/player/player_qml_types.h"
#include "features/player/live_channel_player.h"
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
    hooks.mediaEngine = [] {
        tesk::registerPlayerQmlTypes();
        // The root makes the one live-channel player with itself (the shell cannot
        // link the playback library, so the factory is handed in here).
        tesk::TeskPlaylistProviders::setLiveChannelPlayerFactory(
                {QStringLiteral("live channel player"), &tesk::LiveChannelPlayer::staticMetaObject,
                 [](QObject *root) { return new tesk::LiveChannelPlayer({}, root); }});
    };
    hooks.watchHistory = [] { return tesk::WatchHistoryRepository::instance().initialize(); };
    hooks.playbackLanguages = [] { return tesk::PlaybackLanguageRepository::instance().initialize(); };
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
