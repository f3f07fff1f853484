#pragma once

#include "core/content/models/m3u_entry.h"

#include <QSet>
#include <QString>

namespace tesk {

class ParentalControlService;
class TeskPlaylistIndexProvider;

// The provider groups of a live or radio section that parental control hides. Each
// group title is judged once, taken from the index's manifest, which lists the section's
// titles (no pass over its entries on the UI thread); the entries' own groups only when
// the manifest lists none for the section.
QSet<QString> blockedGroupsOf(ParentalControlService &parental, const TeskPlaylistIndexProvider &index,
                              ContentSection section, const M3UEntryList &entries);

} // namespace tesk
