#pragma once

#include "content/models/m3u_entry.h"
#include "content/models/series_group.h"
#include "shell/navigation/pinned_section_groups.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tesk {

// PinnedKind (the pinned rows of a list column) comes with the list column's labels,
// so a screen can read a row's kind and match its entries in one place.

// The one matching rule of the pinned rows: which entries or series the user's list
// and the history name. Pure functions over their arguments, for background jobs;
// one pass builds hash sets or maps, the history order then comes from lookups.
class PinnedContentFilter {
public:
    using EntryTest = std::function<bool(const M3UEntry &)>;
    using SeriesTest = std::function<bool(const SeriesGroup &)>;

    // "series:" + trimmed lower-cased group + ":" + trimmed lower-cased title.
    static QString seriesId(const SeriesGroup &series);
    // The same key for an episode entry (its name when it has no series title).
    static QString seriesIdOf(const M3UEntry &entry);

    // Positions in `entries`: in entry order for favourites and the user's list, in
    // history order (most recent first, each position once) for the history.
    static QList<qsizetype> matchM3uIndicesSync(const M3UEntryList &entries, const QStringList &historyIds,
                                                PinnedKind kind, const QStringList &myListIds,
                                                const EntryTest &include = {});

    static QList<SeriesGroup> matchSeriesSync(const QList<SeriesGroup> &series, const QStringList &historyIds,
                                              const SeriesTest &include, PinnedKind kind,
                                              const QStringList &myListIds);
};

} // namespace tesk
