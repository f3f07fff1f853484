/*
 * Turns a series group into an entry that carries its title, logo and group but no address.
 */
#include "features/content/vod_series_entry.h"

namespace tesk {

M3UEntry seriesMetadataEntry(const SeriesGroup &series)
{
    M3UEntry entry;
    entry.name = series.title;
    entry.seriesTitle = series.title;
    entry.logo = series.logo;
    entry.group = series.group;
    entry.section = ContentSection::series;
    entry.index = -1;
    return entry;
}

} // namespace tesk
