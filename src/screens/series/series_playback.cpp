/*
 * Works out what a series plays next, how the play button is labelled, which queue the player gets
 * and where the arrow keys lead. The target found by resumeTargetFor feeds primaryPlayLabel, while
 * allEpisodesOf supplies the order that episodeQueueFor searches. Seasons are passed around as
 * positions in sortedSeasons(), not as season numbers, so a position is meaningful just for the
 * series state it was taken from.
 */
#include "screens/series/series_playback.h"

#include "content/history/entry_ids.h"
#include "screens/series/episode_label.h"

namespace tesk {

std::optional<SeriesResumeTarget> resumeTargetFor(const SeriesGroup &series, const WatchHistoryLookup &history)
{
    // This list turns positions into season numbers: with seasons 1 and 3, position 1 means season
    // 3.
    const QList<int> seasons = series.sortedSeasons();
    std::optional<WatchHistoryEntry> best;
    int bestSeason = -1;
    int bestEpisode = -1;
    for (int s = 0; s < seasons.size(); ++s) {
        const SeasonEpisodes &episodes = *series.seasons.find(seasons[s]);
        for (int e = 0; e < episodes.size(); ++e) {
            std::optional<WatchHistoryEntry> seen = history(entryIdForM3UEntry(episodes[e]));
            if (!seen)
                continue;
            // Strictly later only: on equal times the first one met stays.
            if (!best || seen->lastResumedAt > best->lastResumedAt) {
                best = std::move(seen);
                bestSeason = s;
                bestEpisode = e;
            }
        }
    }
    if (!best)
        return std::nullopt;
    // Both positions must exist, because the season found is dereferenced directly.
    const auto targetAt = [&series, &seasons](int s, int e, bool resume) {
        const SeasonEpisodes &episodes = *series.seasons.find(seasons[s]);
        return SeriesResumeTarget{episodes[e], episodes.toList(), e, s, resume};
    };
    // Tested before isWatched, so an entry that satisfies both is resumed rather than passed over.
    if (best->canResume())
        return targetAt(bestSeason, bestEpisode, true);
    if (best->isWatched()) {
        const SeasonEpisodes &episodes = *series.seasons.find(seasons[bestSeason]);
        // In a season of 10 episodes, position 9 fails here (10 < 10), and the next season's
        // position 0 is tried. An empty next season is not skipped in favour of a later one.
        if (bestEpisode + 1 < episodes.size())
            return targetAt(bestSeason, bestEpisode + 1, false);
        if (bestSeason + 1 < seasons.size() && !series.seasons.find(seasons[bestSeason + 1])->isEmpty())
            return targetAt(bestSeason + 1, 0, false);
    }
    // Reached when nothing follows a watched episode, or when the entry is neither resumable nor
    // watched. canResume() has already answered no above, so the episode starts from the
    // beginning.
    return targetAt(bestSeason, bestEpisode, best->canResume());
}

QString formatPlayTime(std::chrono::milliseconds position)
{
    // Negative positions become 0 and fractions of a second are dropped: 3725900 ms is 3725 s,
    // which splits into 1, 2 and 5 and reads "1:02:05".
    const qint64 total = qMax<qint64>(0, position.count() / 1000);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 seconds = total % 60;
    const QString mmss = QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + mmss : mmss;
}

QString primaryPlayLabel(const SeriesGroup &series, const std::optional<SeriesResumeTarget> &target,
                         const WatchHistoryLookup &history)
{
    if (target) {
        // An entry without its own season or episode number is shown as 1.
        const int season = target->entry.season.value_or(1);
        const int episode = target->entry.episode.value_or(1);
        if (!target->resume)
            return withEpisodeNumbers(QStringLiteral("Reproducir T{s}E{e}"), season, episode);
        // The target carries no time, so the history is read again here; if the entry has no
        // record by now, the label shows 00:00.
        const std::optional<WatchHistoryEntry> seen = history(entryIdForM3UEntry(target->entry));
        return withEpisodeNumbers(QStringLiteral("Continuar T{s}E{e} · {t}"), season, episode)
                .replace(QStringLiteral("{t}"), formatPlayTime(seen ? seen->position : std::chrono::milliseconds(0)));
    }
    const QList<int> seasons = series.sortedSeasons();
    const SeasonEpisodes *first = seasons.isEmpty() ? nullptr : series.seasons.find(seasons.first());
    const M3UEntry *entry = first && !first->isEmpty() ? &first->first() : nullptr;
    // The entry's own number comes first, then the number its season is filed under, then 1 for a
    // series without seasons.
    const int season = entry && entry->season ? *entry->season : (seasons.isEmpty() ? 1 : seasons.first());
    const int episode = entry && entry->episode ? *entry->episode : 1;
    return withEpisodeNumbers(QStringLiteral("Reproducir T{s}E{e}"), season, episode);
}

M3UEntryList allEpisodesOf(const SeriesGroup &series)
{
    M3UEntryList all;
    all.reserve(series.totalEpisodes());
    for (int season : series.sortedSeasons())
        for (const M3UEntry &episode : *series.seasons.find(season))
            all.append(episode);
    return all;
}

namespace {

// Compares more than the address, so that entries sharing one stream can still be told apart.
bool sameEntry(const M3UEntry &a, const M3UEntry &b)
{
    return a.url == b.url && a.index == b.index && a.name == b.name && a.season == b.season && a.episode == b.episode;
}

} // namespace

EpisodeQueue episodeQueueFor(const SeriesGroup *series, const M3UEntryList &episodes, int position)
{
    if (episodes.isEmpty())
        return {};
    const int clamped = qBound(0, position, int(episodes.size()) - 1);
    if (series) {
        M3UEntryList all = allEpisodesOf(*series);
        const M3UEntry &chosen = episodes[clamped];
        int found = -1;
        // Two passes, the exact one first: if positions 2 and 7 share an address and 7 was chosen,
        // a search by address alone would stop at 2.
        for (int i = 0; i < all.size() && found < 0; ++i)
            if (sameEntry(all[i], chosen))
                found = i;
        for (int i = 0; i < all.size() && found < 0; ++i)
            if (all[i].url == chosen.url)
                found = i;
        // Ten episodes of a 30-episode series become the full queue of 30. A list that is already
        // as long as the series keeps its own order and position.
        if (found >= 0 && episodes.size() < all.size())
            return {std::move(all), found};
    }
    return {episodes, clamped};
}

SeasonNavigation::SeasonNavigation(const SeriesGroup &series)
{
    // The counts are taken once, so a series that changes later needs a new SeasonNavigation.
    for (int season : series.sortedSeasons())
        m_counts << int(series.seasons.find(season)->size());
}

int SeasonNavigation::episodeCount(int seasonPosition) const
{
    // Positions out of range count as empty seasons, which lets the moves below ask about
    // neighbours without checking first.
    return seasonPosition >= 0 && seasonPosition < m_counts.size() ? m_counts[seasonPosition] : 0;
}

std::optional<SeasonEpisodePosition> SeasonNavigation::right(SeasonEpisodePosition at) const
{
    // With seasons of 10 and 8 episodes, {0, 9} fails this test and moves on to {1, 0}.
    if (at.episode + 1 < episodeCount(at.season))
        return SeasonEpisodePosition{at.season, at.episode + 1};
    return down(at);
}

std::optional<SeasonEpisodePosition> SeasonNavigation::left(SeasonEpisodePosition at) const
{
    // The second test rejects a position that lies beyond the season's end even after one step
    // back. With seasons of 10 and 8 episodes, {1, 0} goes to {0, 9} through the branch below.
    if (at.episode > 0 && at.episode - 1 < episodeCount(at.season))
        return SeasonEpisodePosition{at.season, at.episode - 1};
    if (at.season > 0 && episodeCount(at.season - 1) > 0)
        return SeasonEpisodePosition{at.season - 1, episodeCount(at.season - 1) - 1};
    return std::nullopt;
}

std::optional<SeasonEpisodePosition> SeasonNavigation::up(SeasonEpisodePosition at) const
{
    // A position one past the last season is accepted: with two seasons, 2 leads to 1.
    if (at.season <= 0 || at.season > seasonCount())
        return std::nullopt;
    return SeasonEpisodePosition{at.season - 1, 0};
}

std::optional<SeasonEpisodePosition> SeasonNavigation::down(SeasonEpisodePosition at) const
{
    // An empty next season stops the move instead of being jumped over.
    if (at.season + 1 >= seasonCount() || episodeCount(at.season + 1) == 0)
        return std::nullopt;
    return SeasonEpisodePosition{at.season + 1, 0};
}

} // namespace tesk
