// The notifier's watch-history writes: where a film starts again, and the position
// saved on pause, on a queue move and on close.
#include "playback/video_player_notifier.h"

#include "content/history/entry_ids.h"
#include "platform/async/clock.h"
#include "playback/history/watch_history_repository.h"

#include <cmath>

namespace tesk {

using std::chrono::milliseconds;

QCoro::Task<milliseconds> VideoPlayerNotifier::resolveStartPosition(PlayableSource source)
{
    if (source.isLive || source.isRadio)
        co_return milliseconds(0);
    if (source.hasStartPosition)
        co_return source.startPosition;
    const auto entry = co_await m_services.history->getEntry(entryIdForSource(source));
    if (entry && entry->durationSeconds() >= 1 && entry->watchProgress() < 0.95)
        co_return milliseconds(entry->position);
    co_return milliseconds(0);
}

QCoro::Task<> VideoPlayerNotifier::saveWatchHistory()
{
    if (!m_source || m_source->isLive || m_source->isRadio)
        co_return;
    // At its end a file reports the time of its last frame, short of its length (a
    // whole second short on a short clip): a file that played to its end is saved as
    // watched to its end. A seek the engine has not reported back yet (a close at once
    // after a scrub) counts where it goes: that is the position the user chose.
    const std::optional<double> seeking = m_player ? m_player->pendingSeekTarget() : std::nullopt;
    const milliseconds reached = seeking ? milliseconds(qint64(std::llround(*seeking * 1000.0))) : position();
    const milliseconds at = m_playedToEnd ? std::max(reached, duration()) : reached;
    if (at.count() < kMinSavedPositionMs)
        co_return;
    const PlayableSource &source = *m_source;
    WatchHistoryEntry entry;
    entry.entryId = entryIdForSource(source);
    entry.title = source.title;
    entry.type = !source.season && !source.episode ? QStringLiteral("movie") : QStringLiteral("series");
    entry.position = at;
    entry.duration = duration();
    entry.watchedAt = Clock::instance().now().toLocalTime();
    entry.lastResumedAt = entry.watchedAt;
    // The history is process-wide and outlives this controller.
    WatchHistoryRepository *history = m_services.history;
    co_await history->save(std::move(entry));
}

} // namespace tesk
