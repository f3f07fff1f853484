#pragma once

#include "content/models/series_group.h"
#include "screens/section/blocked_groups.h"
#include "shell/navigation/pinned_section_groups.h"
#include "playlist/index/playlist_index_state.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesk {

// The one message of the series filter, made on the UI thread and read in a worker.
// The series map is the index's shared, never-changed map: handing it over copies
// nothing.
struct SeriesFilterArgs {
    SeriesMapPtr allSeries;
    std::optional<QString> rowFilter;
    std::optional<QSet<QString>> groupTitles;
    QSet<QString> blockedGroups;
    // Worked out into `blockedGroups` in the worker, before the filter runs.
    BlockedGroupsQuery blockedQuery;
    std::optional<PinnedKind> pinnedKind;
    QStringList myListIds;
    QStringList historyIds;
    std::optional<QString> seriesKey;
    bool recent = false;
};

// The series to show, in display order: the recent picks, the pinned row's matches,
// the series of the row's groups (and, for a year row, of that year), or every series;
// the last two newest first.
QList<SeriesGroup> computeSeriesFilterAndSort(const SeriesFilterArgs &args);

} // namespace tesk
