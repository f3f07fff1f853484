#pragma once

#include "content/models/m3u_entry.h"
#include "content/models/series_group.h"

#include <QList>

#include <functional>

namespace tesk {

// Picks the short lists of newest films and series for the recent rails: the year
// rules of the recency sorters plus rejection of sports, live-channel and event
// names, episodes, stale series groups and adult content. Group answers are memoised
// per thread (the UI thread for the life of the process, each worker on its own).
class RecentContentPicker {
public:
    static constexpr qsizetype kMaxPicked = 20;

    using EntryFilter = std::function<bool(const M3UEntry &)>;
    using SeriesFilter = std::function<bool(const SeriesGroup &)>;

    static bool isSportsGroup(const QString &group);
    static bool isAdultGroup(const QString &group);
    static bool _isStaleSeriesGroup(const QString &group);
    static bool looksLikeSeriesEpisode(const M3UEntry &entry);

    // Keeps the input order; at most 20 distinct titles.
    static M3UEntryList filterRecentMovies(const M3UEntryList &entries, const EntryFilter &accept);
    // Newest first (then playlist position); repeats are not removed.
    static QList<int> recentMovieIndicesByYear(const M3UEntryList &entries, const EntryFilter &accept);
    // Newest first, repeats removed.
    static M3UEntryList recentMoviesByYearOrd(const M3UEntryList &entries);

    // Interleaves the categories, fresh series (latest season this year or last) first.
    static QList<SeriesGroup> recentSeries(const QList<SeriesGroup> &series, const SeriesFilter &include = {});
    static int compareSeriesRecency(const SeriesGroup &a, const SeriesGroup &b);
    // Up to 3 series per group title.
    static QList<SeriesGroup> preselectSeriesByGroup(const QList<SeriesGroup> &series);

    // Whether a film name passes the title tests (not adult, not an episode, no event,
    // channel or sports name).
    static bool passesFilmTitleTests(const M3UEntry &entry);
};

} // namespace tesk
