/*
 * Turns a film list and a chosen row into the positions to show, leaving out films of blocked
 * groups. The recent and pinned cases return early, in the order their helpers give. The other
 * cases gather positions into one list, which is sorted once at the end. Every position refers to
 * `args.entries`, so the result must be read with that same list.
 */
#include "screens/movies/movies_filter.h"

#include "catalog/sorting/recency_sorters.h"
#include "catalog/sorting/recent_content_picker.h"
#include "profiles/user_content/pinned_content_filter.h"
#include "screens/vod/vod_rows.h"

namespace tesk {

QList<int> computeMoviesFilterAndSort(const MoviesFilterArgs &args)
{
    const M3UEntryList &entries = args.entries;
    const auto included = [&args](const M3UEntry &entry) { return !args.blockedGroups.contains(entry.group); };
    if (args.recent)
        return RecentContentPicker::recentMovieIndicesByYear(entries, included);
    if (args.pinnedKind) {
        const QList<qsizetype> matched =
                PinnedContentFilter::matchM3uIndicesSync(entries, args.historyIds, *args.pinnedKind, args.myListIds, included);
        QList<int> positions;
        positions.reserve(matched.size());
        for (qsizetype i : matched)
            positions << int(i);
        return positions;
    }
    QList<int> kept;
    if (args.rowPositions) {
        // The given positions index `entries` without a range check, so they must come from this
        // very list.
        kept.reserve(args.rowPositions->size());
        for (const int i : *args.rowPositions)
            if (included(entries[i]))
                kept << i;
    } else if (!args.rowFilter) {
        kept.reserve(entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (included(entries[i]))
                kept << int(i);
    } else {
        // Without group titles the label itself is the only group. One test covers group and year,
        // so a film matching both is kept once.
        const QSet<QString> groups = args.groupTitles.value_or(QSet<QString>{*args.rowFilter});
        const std::optional<int> rowYear = yearOfYearRow(*args.rowFilter);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const M3UEntry &entry = entries[i];
            if (!included(entry))
                continue;
            if (groups.contains(entry.group) || (rowYear && MovieRecencySorter::yearForEntry(entry) == *rowYear))
                kept << int(i);
        }
    }
    MovieRecencySorter::sortIndices(kept, entries);
    return kept;
}

} // namespace tesk
