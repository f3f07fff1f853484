#pragma once

#include "content/models/m3u_entry.h"
#include "screens/section/blocked_groups.h"
#include "shell/navigation/pinned_section_groups.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesk {

// The one message of the films filter, made on the UI thread and read in a worker.
// The entries list is implicitly shared: handing it over copies no entry.
struct MoviesFilterArgs {
    M3UEntryList entries;
    std::optional<QString> rowFilter;
    // The provider group titles behind the row; none means the filter alone.
    std::optional<QSet<QString>> groupTitles;
    // The row's films as positions into `entries`, found already (a group the store
    // read, matched to the section): only the blocked groups are taken out, then sorted.
    std::optional<QList<int>> rowPositions;
    // Groups parental control hides: their films never show.
    QSet<QString> blockedGroups;
    // Worked out into `blockedGroups` in the worker, from the entries read.
    BlockedGroupsQuery blockedQuery;
    std::optional<PinnedKind> pinnedKind;
    QStringList myListIds;
    QStringList historyIds;
    bool recent = false;
};

// Positions into `entries`, in display order: the recent picks, the pinned row's
// matches, every film (no row), the row's positions given, or the films of the row's
// groups and, for a year row, of that year; the last three newest first.
QList<int> computeMoviesFilterAndSort(const MoviesFilterArgs &args);

} // namespace tesk
