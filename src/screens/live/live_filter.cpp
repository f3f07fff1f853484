/*
 * Selects the live entries to show as list positions, through the pinned filter for favourites and
 * by exact group otherwise; blocked groups are left out on both paths.
 */
#include "screens/live/live_filter.h"

namespace tesk {

QList<int> LiveFilter::compute(const LiveFilterArgs &args)
{
    const auto allowed = [&args](const M3UEntry &entry) { return !args.blockedGroups.contains(entry.group); };
    QList<int> result;
    if (args.kind == PinnedKind::favorites) {
        const QList<qsizetype> matched =
                PinnedContentFilter::matchM3uIndicesSync(args.entries, args.history, *args.kind, args.myList, allowed);
        result.reserve(matched.size());
        for (qsizetype position : matched)
            result << int(position);
        return result;
    }
    for (qsizetype i = 0; i < args.entries.size(); ++i) {
        const M3UEntry &entry = args.entries[i];
        if (!allowed(entry))
            continue;
        if (args.group && entry.group != *args.group)
            continue;
        result << int(i);
    }
    return result;
}

QList<int> LiveFilter::resolveAndCompute(LiveFilterArgs args)
{
    // Has to come before compute, which reads blockedGroups and not the query. The arguments came
    // by value, so the caller's set stays unchanged.
    args.blockedGroups.unite(args.blockedQuery.resolve(args.entries));
    return compute(args);
}

} // namespace tesk
