#include "playback/history/watch_position_keeper.h"

#include "content/history/entry_ids.h"
#include "platform/async/clock.h"
#include "playback/history/watch_history_repository.h"

namespace tesk {

using std::chrono::milliseconds;

WatchPositionKeeper::WatchPositionKeeper(WatchHistoryRepository *history)
    : m_history(history)
{
}

QCoro::Task<milliseconds> WatchPositionKeeper::startPosition(PlayableSource source) const
{
    if (source.isLive || source.isRadio)
        co_return milliseconds(0);
    if (source.hasStartPosition)
        co_return source.startPosition;
    // The history is process-wide and outlives the player that asks.
    WatchHistoryRepository *history = m_history;
    const auto entry = co_await history->getEntry(entryIdForSource(source));
    if (entry && entry->durationSeconds() >= 1 && entry->watchProgress() < 0.95)
        co_return milliseconds(entry->position);
    co_return milliseconds(0);
}

QCoro::Task<> WatchPositionKeeper::save(std::optional<PlayableSource> source, milliseconds position,
                                        milliseconds length) const
{
    if (!source || source->isLive || source->isRadio)
        co_return;
    if (position.count() < kMinSavedPositionMs)
        co_return;
    WatchHistoryEntry entry;
    entry.entryId = entryIdForSource(*source);
    entry.title = source->title;
    entry.type = !source->season && !source->episode ? QStringLiteral("movie") : QStringLiteral("series");
    entry.position = position;
    entry.duration = length;
    entry.watchedAt = Clock::instance().now().toLocalTime();
    entry.lastResumedAt = entry.watchedAt;
    // The history is process-wide and outlives the player that saves.
    WatchHistoryRepository *history = m_history;
    // The entry is an aggregate taken by value: the task is made before it is awaited.
    auto saving = history->save(std::move(entry));
    co_await std::move(saving);
}

} // namespace tesk
