#pragma once

#include "content/models/m3u_entry.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace tesk {

class VodEnrichment;

// What a films or series grid asks of the metadata enrichment for its cards, each card
// as the entry its metadata is kept under (a series: its metadataEntry()); `isMovie`
// tells the enrichment which kind of title to look up.

// A new list: the queue cleared, the first `count` cards (`first`) warmed from the disk
// cache and queued, and the first of them asked for at once.
void requestFirstCardFetches(VodEnrichment &enrichment, const QList<M3UEntry> &first, bool isMovie, int count);

// The focus moved to `focused`: its title asked for at once, then the cards `around` it
// (from its row's start) queued, at most `count`. The posters already known for those
// cards (the looked-up poster, then the entry's own image) are warmed in the poster
// store through `prewarm` (empty: the program's poster store; `what` names that task).
void requestFocusFetches(VodEnrichment &enrichment, const M3UEntry &focused, const QList<M3UEntry> &around,
                         bool isMovie, int count, const std::function<void(QStringList)> &prewarm, const char *what);

} // namespace tesk
