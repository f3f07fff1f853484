#pragma once

#include "content/models/m3u_entry.h"

#include <QSet>
#include <QString>

namespace tesk {

class ParentalControlService;
class PlaylistIndexReader;

// The provider groups of a section that parental control hides. Each group title is
// judged once, taken from the index's manifest, which lists the section's titles (no
// pass over its entries on the UI thread). The entries' own groups are judged too when
// `walkEntries` (entries read from elsewhere, as one row of the catalogue store, which
// may hold another active list's groups) or when the manifest lists none for the section.
QSet<QString> blockedGroupsOf(ParentalControlService &parental, const PlaylistIndexReader &index,
                              ContentSection section, const M3UEntryList &entries, bool walkEntries = false);

} // namespace tesk
