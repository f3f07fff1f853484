#pragma once

#include "content/models/m3u_entry.h"
#include "content/models/series_group.h"

namespace tesk {

// The synthetic entry under which a series' metadata is asked for and kept
// (SeriesGroup::metadataEntry): empty id, the series title as name and as series title,
// its logo and group, section series, position -1, no subtitle and no address.
M3UEntry seriesMetadataEntry(const SeriesGroup &series);

} // namespace tesk
