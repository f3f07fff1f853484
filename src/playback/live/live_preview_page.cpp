/*
 * Hands its own keys to two actions: OK or Space enlarges the channel through
 * LiveFullscreenPlayer::open, and Back asks for the page to close.
 */
#include "playback/live/live_preview_page.h"

#include "platform/async/async.h"
#include "shell/view_url.h"

namespace tesk {

LivePreviewPage::LivePreviewPage(LiveChannelPlayer *player, PageHost *host, LiveFullscreenServices services,
                                 QObject *parent)
    : PageController(parent), m_player(player), m_host(host), m_services(services)
{
}

QUrl LivePreviewPage::view() const
{
    return viewUrl(u"Tesk.Player", u"LivePreviewPage");
}

bool LivePreviewPage::handleKey(const KeyInput &input)
{
    if (!input.isDown())
        return false;
    if (input.action == KeyInput::Action::Ok || input.key == Qt::Key_Space) {
        enlarge();
        return true;
    }
    if (input.action == KeyInput::Action::Back) {
        emit closeNow();
        return true;
    }
    return false;
}

// The full-screen mark keeps a second OK or tap from stacking another page: open() sets it before
// its first wait and clears it after its page has closed.
void LivePreviewPage::enlarge()
{
    if (!m_player || !m_host || m_player->isFullscreen())
        return;
    detach(LiveFullscreenPlayer::open(m_host, m_player, m_services), "live preview: full screen");
}

} // namespace tesk
