#include "application_hooks.h"

#include "app/tesk_playlist_providers.h"
#include "core/player/player_qml_types.h"
#include "features/player/live_channel_player.h"
#include "features/player/playback_language_repository.h"
#include "features/player/watch_history_repository.h"

namespace tesk {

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
    return hooks;
}

} // namespace tesk
