#pragma once

#include "content/models/m3u_entry.h"
#include "content/models/series_group.h"
#include "playback/history/watch_history_entry.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tesk {

// Reads the watch history of one history id (entryIdForM3UEntry of an episode).
using WatchHistoryLookup = std::function<std::optional<WatchHistoryEntry>(const QString &entryId)>;

// The episode a series continues on.
struct SeriesResumeTarget {
    M3UEntry entry;
    M3UEntryList seasonEpisodes; // the episodes of its season
    int episodePosition = 0;     // in seasonEpisodes
    int seasonPosition = 0;      // in sortedSeasons()
    bool resume = false;         // start from the saved position
};

// The episode to continue: the one last resumed (the first met on equal times), itself
// when it can resume, the next one (or the next season's first) when it was watched to
// the end, itself otherwise; none without any history.
std::optional<SeriesResumeTarget> resumeTargetFor(const SeriesGroup &series, const WatchHistoryLookup &history);

// "mm:ss", or "h:mm:ss" from one hour on.
QString formatPlayTime(std::chrono::milliseconds position);

// The label of the seasons level's first button: "Continuar T<s>E<e> · <time>" for a
// target that resumes, "Reproducir T<s>E<e>" for another target or, without one, for
// the first episode of the first season.
QString primaryPlayLabel(const SeriesGroup &series, const std::optional<SeriesResumeTarget> &target,
                         const WatchHistoryLookup &history);

// All episodes of a series, season after season in ascending order.
M3UEntryList allEpisodesOf(const SeriesGroup &series);

// What the player is given for one chosen episode.
struct EpisodeQueue {
    M3UEntryList entries;
    int position = 0;
};

// The queue of an episode chosen in `episodes` at `position` (clamped): the whole
// series with the chosen entry's position in it (the same entry, else the first with
// its stream address) when it is found and `episodes` is shorter than the series;
// otherwise `episodes` itself. Empty for an empty list.
EpisodeQueue episodeQueueFor(const SeriesGroup *series, const M3UEntryList &episodes, int position);

// A focus position at the seasons level: a position in sortedSeasons() and one in that
// season's episode list.
struct SeasonEpisodePosition {
    int season = 0;
    int episode = 0;
    friend bool operator==(const SeasonEpisodePosition &, const SeasonEpisodePosition &) = default;
};

// How the arrow keys cross the episodes of a series: along a season and over into
// the next or previous one. A move that leads nowhere gives none.
class SeasonNavigation {
public:
    explicit SeasonNavigation(const SeriesGroup &series);

    int seasonCount() const { return int(m_counts.size()); }
    int episodeCount(int seasonPosition) const;

    // The next episode, or the next season's first at the end of a season.
    std::optional<SeasonEpisodePosition> right(SeasonEpisodePosition at) const;
    // The previous episode, or the previous season's last at the start of a season.
    std::optional<SeasonEpisodePosition> left(SeasonEpisodePosition at) const;
    // The previous season's first episode; none on the first season.
    std::optional<SeasonEpisodePosition> up(SeasonEpisodePosition at) const;
    // The next season's first episode; none on the last season.
    std::optional<SeasonEpisodePosition> down(SeasonEpisodePosition at) const;

private:
    QList<int> m_counts; // episodes per season, in sortedSeasons() order
};

} // namespace tesk
