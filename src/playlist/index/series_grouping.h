#pragma once

#include "content/models/series_group.h"

#include <QCoro/QCoroTask>

namespace tesk {

class YieldCounter;

// The key of a series title: lower case, trimmed.
QString seriesKeyFor(const QString &title);

// Groups the `series` entries of `entries` into series (other sections are ignored),
// then splits ambiguous ones. Gives the event loop a turn every 5,000 entries and
// every 5,000 series.
QCoro::Task<SeriesMap> groupSeriesEntriesAsync(M3UEntryList entries);
// The same in one step, for workers: no turn given, the same map.
SeriesMap groupSeriesEntries(const M3UEntryList &entries);
// The turns groupSeriesEntriesAsync() has given.
YieldCounter &seriesGroupingYields();

// Splits series whose episodes clash across provider groups or logos (2-4 parts).
SeriesMap splitAmbiguousSeries(const SeriesMap &map);

// The provider group as a short suffix for a split series' title: a leading
// "Series"/"Serie"/"VOD"/"TV" word removed, at most 24 characters.
QString shortGroupLabel(const QString &groupTitle);

} // namespace tesk
