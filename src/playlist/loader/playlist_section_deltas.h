#pragma once

#include "content/models/m3u_entry.h"
#include "platform/containers/ordered_map.h"

#include <QString>

namespace tesk {

// Per-section entry counts a changed remote list adds and removes against the
// current index, in section order (live, series, movies, radio, channels247). A
// section appears in at most one map and only with a count above 0.
struct PlaylistSectionDeltas {
    OrderedMap<ContentSection, qint64> added;
    OrderedMap<ContentSection, qint64> removed;

    // "20 canales · 3 películas", in the interface language.
    QString addedSummary() const { return summaryOf(added); }
    QString removedSummary() const { return summaryOf(removed); }
    bool isEmpty() const { return added.isEmpty() && removed.isEmpty(); }

    // One section's count in words ("1 película", "3 películas").
    static QString countOf(ContentSection section, qint64 count);

private:
    static QString summaryOf(const OrderedMap<ContentSection, qint64> &counts);
};

} // namespace tesk
