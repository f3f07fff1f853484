// The player screen's episode queue: moving to another episode, and the count-down
// that starts the next one when an episode plays to its end.
#include "playback/vod/video_player_screen.h"

#include "platform/async/async.h"
#include "platform/async/clock.h"

#include <QPointer>

namespace tesk {

void VideoPlayerScreen::playAt(int index)
{
    // Asking for the episode already playing does nothing, so it is not restarted and a running
    // count-down goes on.
    if (!m_mounted || index < 0 || index >= m_queue.size() || index == m_index)
        return;
    cancelAutoNext();
    m_index = index;
    m_moved = true;
    m_tier = CtrlTier::hidden;
    m_sideList.reset();
    m_syncOpen = false;
    m_hideTimer->stop();
    m_loading = true;
    emit changed();
    // The raised id makes a move still waiting in switchTo() stale.
    detach(switchTo(++m_moveId), "player: queue move");
}

QCoro::Task<> VideoPlayerScreen::switchTo(quint64 moveId)
{
    QPointer<VideoPlayerScreen> self(this);
    co_await m_notifier->switchSource(current());
    // The screen may be gone after the wait, so self is tested before any member; an overtaken
    // move leaves m_loading to the newer one.
    if (!self || !m_mounted || moveId != m_moveId)
        co_return;
    m_loading = false;
    emit changed();
}

void VideoPlayerScreen::onPlaybackCompleted()
{
    // In a queue of 3, index 2 is the last and starts no count-down.
    if (!m_mounted || !hasQueue() || m_index >= m_queue.size() - 1 || m_autoNextTimer->isActive())
        return;
    m_autoNextLeft = kAutoNextFrom;
    m_autoNextTimer->start(kAutoNextTickMs);
    emit changed();
}

void VideoPlayerScreen::onAutoNextTick()
{
    // A count of 3 goes to 2, then 1, and the third tick moves on.
    if (m_autoNextLeft > 1) {
        --m_autoNextLeft;
        emit changed();
        return;
    }
    playNextNow();
}

void VideoPlayerScreen::cancelAutoNext()
{
    m_autoNextTimer->stop();
    if (m_mounted && m_autoNextLeft != 0) {
        m_autoNextLeft = 0;
        emit changed();
    }
}

void VideoPlayerScreen::playNextNow()
{
    // playAt() can return before its own cancel, so the count-down is ended here first.
    cancelAutoNext();
    playAt(m_index + 1);
}

} // namespace tesk
