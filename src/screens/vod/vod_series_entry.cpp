/*
 * Forwards to SeriesGroup::metadataEntry, adding nothing of its own.
 */
#include "screens/vod/vod_series_entry.h"

namespace tesk {

M3UEntry seriesMetadataEntry(const SeriesGroup &series)
{
    return series.metadataEntry();
}

} // namespace tesk
