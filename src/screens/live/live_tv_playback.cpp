/*
 * Adapts the root's shared live player and page host to the LiveTvPlayback interface. Both are
 * looked up once, on construction, and held as guarded pointers. Without a player the commands
 * complete at once and the state queries answer false.
 */
#include "screens/live/live_tv_playback.h"

#include "shell/ui/page_host.h"
#include "shell/app/app_root.h"
#include "playback/live/live_channel_player.h"
#include "playback/live/live_fullscreen_player.h"

namespace tesk {
namespace {

class RootLivePlayback final : public LiveTvPlayback {
public:
    RootLivePlayback()
    {
        // The lookup is not repeated: an adapter made before the root exists stays without a
        // player.
        if (AppRoot *root = AppRoot::instance()) {
            m_player = root->services().find<LiveChannelPlayer>();
            m_pages = root->pages();
        }
    }
    LiveChannelPlayer *player() const override { return m_player; }
    QCoro::Task<> open(PlayableSource source) override
    {
        QPointer<LiveChannelPlayer> player = m_player;
        if (player)
            co_await player->open(std::move(source));
    }
    QCoro::Task<> stop() override
    {
        QPointer<LiveChannelPlayer> player = m_player;
        if (player)
            co_await player->stop();
    }
    bool hasCurrent() const override { return m_player && m_player->hasCurrent(); }
    bool isFullscreen() const override { return m_player && m_player->isFullscreen(); }
    QCoro::Task<> showFullscreen() override
    {
        QPointer<LiveChannelPlayer> player = m_player;
        QPointer<PageHost> pages = m_pages;
        // Needs both the player and the page host. The task ends when the page's own task does, so
        // a caller can await it.
        if (player && pages)
            co_await LiveFullscreenPlayer::open(pages, player);
    }

private:
    QPointer<LiveChannelPlayer> m_player;
    QPointer<PageHost> m_pages;
};

} // namespace

std::shared_ptr<LiveTvPlayback> LiveTvPlayback::rootPlayback()
{
    return std::make_shared<RootLivePlayback>();
}

} // namespace tesk
