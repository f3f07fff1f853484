#pragma once

#include "content/models/m3u_entry.h"

#include <QStringList>

namespace tesk {

// Makes each entry's group the very string `titles` holds for the same text (the
// manifest's titles of the entries' section), so that the parse's own copies of the
// titles are freed once no entry refers to them. A group `titles` lacks keeps its own
// string; every group's text stays what it was. Linear in the entries and titles,
// whatever the titles; for a worker.
void shareGroupTitles(M3UEntryList &entries, const QStringList &titles);

} // namespace tesk
