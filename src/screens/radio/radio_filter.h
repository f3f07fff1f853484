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

// The one message the station filter gets, on the UI thread or in a worker. The
// stations list is implicitly shared: handing it over copies no entry.
struct RadioFilterArgs {
    M3UEntryList stations;
    std::optional<QString> groupFilter;
    // Provider groups that parental control hides; their stations never show,
    // whichever row is selected.
    QSet<QString> blockedGroups;
    // Worked out into `blockedGroups` where the filter runs, before it filters.
    BlockedGroupsQuery blockedQuery;
    std::optional<PinnedKind> pinnedKind;
    QStringList myListIds;
    QStringList historyIds;
};

// Positions into `stations`, in display order: the favourites (address or content id
// in the user's list, playlist order) for a pinned row, every station without a group
// filter, else the stations whose group title equals the filter exactly.
QList<int> computeRadioFilter(const RadioFilterArgs &args);

// The accent colour of a station, from its provider group title (ARGB).
quint32 radioAccentColor(const QString &groupTitle);

} // namespace tesk
