/*
 * Turns the history entry of one id into what a progress bar shows: whether it is visible, whether
 * the title counts as watched, and how far it is filled. Both a new id and the repository's change
 * signal lead to refresh, which reads the entry from memory.
 */
#include "playback/history/watch_progress.h"

#include "playback/history/watch_history_repository.h"

#include <algorithm>

namespace tesk {

WatchProgress::WatchProgress(QObject *parent, WatchHistoryRepository *history)
    : QObject(parent), m_history(history ? history : &WatchHistoryRepository::instance())
{
    connect(m_history, &WatchHistoryRepository::changed, this, &WatchProgress::refresh);
}

void WatchProgress::setEntryId(const QString &entryId)
{
    if (entryId == m_entryId)
        return;
    m_entryId = entryId;
    refresh();
}

void WatchProgress::refresh()
{
    bool shown = false;
    bool watched = false;
    double fill = 0;
    const std::optional<WatchHistoryEntry> entry = m_history ? m_history->entryFor(m_entryId) : std::nullopt;
    if (entry && entry->durationSeconds() > 0) {
        watched = entry->isWatched();
        const double progress = entry->watchProgress();
        shown = watched || progress > 0.02;
        // A progress of 0.01 stays hidden, while 0.025 is shown but drawn as 0.03.
        fill = watched ? 1.0 : std::clamp(progress, 0.03, 1.0);
    }
    if (!shown) {
        watched = false;
        fill = 0;
    }
    // The repository signals for changes to other entries too, so listeners are told only when a
    // value here differs.
    if (shown == m_shown && watched == m_watched && fill == m_fill)
        return;
    m_shown = shown;
    m_watched = watched;
    m_fill = fill;
    emit changed();
}

} // namespace tesk
