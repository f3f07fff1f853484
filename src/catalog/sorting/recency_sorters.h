#pragma once

#include "content/models/m3u_entry.h"
#include "content/models/series_group.h"

#include <QList>
#include <QString>

#include <optional>

namespace tesk {

// Newest-first ordering of films. The year of an entry is, in this order: its own
// year, a year in its name, the largest year in its provider group title. Stateless
// and pure: safe on the UI thread and in workers.
class MovieRecencySorter {
public:
    // The entry's year by the rule above; 0 when none is found.
    static int yearForEntry(const M3UEntry &entry);
    // The largest year from 1900 to 2035 standing as a word in a group title.
    static std::optional<int> yearFromGroup(const QString &groupTitle);
    // Reorders `indices` (into `entries`) newest first; ties go by playlist position
    // (entries without one last), then lower-case name by UTF-16 code units, then
    // index. A total order, so the result never depends on the sort. `entries` is
    // neither copied nor reordered.
    static void sortIndices(QList<int> &indices, const M3UEntryList &entries);
};

// Newest-first ordering of series: the year of the latest season's episodes, else of
// any episode, else of the series title.
class SeriesRecencySorter {
public:
    // The highest season number; 0 without seasons.
    static int maxSeason(const SeriesGroup &series);
    // The first year found among the latest season's episodes (stored year, else the
    // last year in the name), else yearForGroup; 0 when none is found.
    static int yearOfLatestSeason(const SeriesGroup &series);
    // The first stored episode year over all seasons, else the last year in the
    // title; 0 when none is found.
    static int yearForGroup(const SeriesGroup &series);
    // The last year (1900-2099) standing as a word in `text`.
    static std::optional<int> yearFromTitle(const QString &text);
    // Reorders `series` by year descending, then `order` ascending, then more seasons
    // first, then lower-case title by UTF-16 code units. Keys are worked out once per
    // series before sorting.
    static void sortGroups(QList<SeriesGroup> &series);
    static void sortGroups(QList<const SeriesGroup *> &series);
};

} // namespace tesk
