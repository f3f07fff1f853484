/*
 * Picks and orders the series to show from its arguments alone. Recent and pinned rows go to their
 * own pickers; other lists are filtered here and sorted by recency. Series in blocked groups are
 * left out on each path.
 */
#include "screens/series/series_filter.h"

#include "catalog/sorting/recency_sorters.h"
#include "catalog/sorting/recent_content_picker.h"
#include "profiles/user_content/pinned_content_filter.h"
#include "screens/vod/vod_rows.h"

namespace tesk {

namespace {

QList<SeriesGroup> allIncluded(const SeriesMap &map, const QSet<QString> &blocked)
{
    QList<SeriesGroup> series;
    series.reserve(qsizetype(map.size()));
    for (const auto &[key, group] : map)
        if (!blocked.contains(group.group))
            series << group;
    return series;
}

} // namespace

QList<SeriesGroup> computeSeriesFilterAndSort(const SeriesFilterArgs &args)
{
    static const SeriesMap kEmpty;
    // A missing map counts as empty; the static object keeps the reference valid.
    const SeriesMap &map = args.allSeries ? *args.allSeries : kEmpty;
    const QSet<QString> &blocked = args.blockedGroups;
    const auto included = [&blocked](const SeriesGroup &series) { return !blocked.contains(series.group); };
    // A series key outranks the row: the recent, pinned and row filters are then skipped.
    // Otherwise recent is tested before pinned, and both return without the sort below.
    if (!args.seriesKey) {
        if (args.recent)
            return RecentContentPicker::recentSeries(allIncluded(map, blocked), included);
        if (args.pinnedKind)
            return PinnedContentFilter::matchSeriesSync(allIncluded(map, blocked), args.historyIds, included,
                                                        *args.pinnedKind, args.myListIds);
    }
    // Pointers into `map` let the sort move addresses instead of whole groups; the kept series are
    // copied once, at the end.
    QList<const SeriesGroup *> kept;
    if (!args.seriesKey && args.rowFilter) {
        const QSet<QString> groups = args.groupTitles.value_or(QSet<QString>{*args.rowFilter});
        const std::optional<int> rowYear = yearOfYearRow(*args.rowFilter);
        for (const auto &[key, series] : map) {
            if (!included(series))
                continue;
            // Either test is enough: in a row for 2021, a series whose latest season is from 2021
            // stays whatever its group.
            if (groups.contains(series.group)
                || (rowYear && SeriesRecencySorter::yearOfLatestSeason(series) == *rowYear))
                kept << &series;
        }
    } else {
        for (const auto &[key, series] : map)
            if (included(series))
                kept << &series;
    }
    SeriesRecencySorter::sortGroups(kept);
    QList<SeriesGroup> result;
    result.reserve(kept.size());
    for (const SeriesGroup *series : kept)
        result << *series;
    return result;
}

} // namespace tesk
