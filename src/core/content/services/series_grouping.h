#pragma once

#include "core/content/models/series_group.h"

#include <QCoro/QCoroTask>

namespace tesk {

// The key of a series title: lower case, trimmed.
QString seriesKeyFor(const QString &title);

// Groups the `series` entries of `entries` into series (other sections are ignored),
// then splits ambiguous ones. Gives the event loop a turn every 5,000 entries and
// every 5,000 series.
QCoro::Task<SeriesMap> groupSeriesEntriesAsync(M3UEntryList entries);

// Splits series whose episodes clash across provider groups or logos (2-4 parts).
SeriesMap splitAmbiguousSeries(const SeriesMap &map);

} // namespace tesk
