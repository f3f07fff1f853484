#pragma once

#include "content/models/m3u_entry.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace tesk {

class ParentalControlService;
class PlaylistIndexReader;

// Whether parental control hides a provider group; safe to call on any thread.
using GroupBlockTest = std::function<bool(const QString &)>;

// What decides the provider groups of a section that parental control hides, taken on
// the UI thread and worked out where the section's filter runs: a list can carry a
// million groups, too many to judge on the UI thread. Taking it copies nothing (the
// manifest's title list is shared). Each group title is judged once, taken from the
// manifest, which lists the section's titles (no pass over its entries). The entries'
// own groups are judged too when `walkEntries` (entries read from elsewhere, as one row
// of the catalogue store, which may hold another active list's groups) or when the
// manifest lists none for the section.
struct BlockedGroupsQuery {
    GroupBlockTest isBlocked; // none: no group is hidden
    QStringList titles;
    bool walkEntries = false;

    QSet<QString> resolve(const M3UEntryList &entries) const;
};

BlockedGroupsQuery blockedGroupsQuery(GroupBlockTest isBlocked, const PlaylistIndexReader &index,
                                      ContentSection section, bool walkEntries = false);

} // namespace tesk
