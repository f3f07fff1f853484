#pragma once

#include "content/models/m3u_entry.h"
#include "profiles/user_content/pinned_content_filter.h"
#include "screens/section/blocked_groups.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <optional>

namespace tesk {

// The one message of the live list's filter, handed by value to a worker for large
// sections (the entry list is shared, never copied entry by entry).
struct LiveFilterArgs {
    M3UEntryList entries;
    std::optional<QString> group; // exact, case-sensitive; none: every group
    QSet<QString> blockedGroups;
    // Worked out into `blockedGroups` where the filter runs (resolveAndCompute).
    BlockedGroupsQuery blockedQuery;
    std::optional<PinnedKind> kind; // favourites only, for live TV
    QStringList myList;
    QStringList history;
};

// Which live entries the channel list shows, as positions in the entries, in section
// order. Pure: runs on the UI thread or on a worker.
class LiveFilter {
public:
    // Sections above this many entries are filtered on a worker.
    static constexpr qsizetype kWorkerThreshold = 3'000;

    static QList<int> compute(const LiveFilterArgs &args);
    // Fills in the groups `blockedQuery` hides, then computes.
    static QList<int> resolveAndCompute(LiveFilterArgs args);
    static bool indicesEqual(const QList<int> &a, const QList<int> &b) { return a == b; }
};

} // namespace tesk
