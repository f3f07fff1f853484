#pragma once

#include "core/content/models/m3u_entry.h"
#include "core/platform/ordered_map.h"

#include <QString>

namespace tesk {

// Per-section entry counts a changed remote list adds and removes against the
// current index, in section order (live, series, movies, radio, channels247). A
// section appears in at most one map and only with a count above 0.
struct PlaylistSectionDeltas {
    OrderedMap<ContentSection, qint64> added;
    OrderedMap<ContentSection, qint64> removed;

    // "20 canales · 3 películas" (the words stay Spanish; callers translate the frame).
    QString summaryEs() const { return summaryOf(added); }
    QString removedSummaryEs() const { return summaryOf(removed); }
    bool isEmpty() const { return added.isEmpty() && removed.isEmpty(); }

    // The word of a section in the summaries.
    static QString sectionWord(ContentSection section);

private:
    static QString summaryOf(const OrderedMap<ContentSection, qint64> &counts);
};

} // namespace tesk
