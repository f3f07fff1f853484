#pragma once

#include "content/models/m3u_entry.h"
#include "platform/ordered_map.h"

#include <QList>

namespace tesk {

// One series built from its episode entries.
struct SeriesGroup {
    static constexpr int kNoOrder = 1073741824;

    QString title; // the first entry's series title (or name), as written
    QString group; // provider group of the first entry
    QString logo;  // most frequent non-empty logo; empty when none
    // Episodes per season: seasons in first-seen order, each list by ascending episode.
    OrderedMap<int, M3UEntryList> seasons;
    int order = kNoOrder; // position among the series first seen in its provider group, from 1

    // Season numbers ascending.
    QList<int> sortedSeasons() const;
    // Entries over all seasons (duplicates included).
    qsizetype totalEpisodes() const;
    // The entry that stands for the whole series wherever an entry is expected (a
    // detail page, a metadata key): empty id and address, the title as name and as
    // series title, the series' logo and group, section series, index -1.
    M3UEntry metadataEntry() const;
};

// Series key -> series, in first-met order. The key is the title lower-cased and trimmed.
using SeriesMap = OrderedMap<QString, SeriesGroup>;

} // namespace tesk
