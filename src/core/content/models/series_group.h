#pragma once

#include "core/content/models/m3u_entry.h"
#include "core/platform/ordered_map.h"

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
    // The entry that stands for the whole series wherever a screen needs one (the key
    // of its metadata record, a detail page): no id, the title as name and series
    // title, the series' logo and group, the series section, position -1, no address
    // and no subtitle file.
    M3UEntry syntheticEntry() const;
};

// Series key -> series, in first-met order. The key is the title lower-cased and trimmed.
using SeriesMap = OrderedMap<QString, SeriesGroup>;

} // namespace tesk
