#include "content/models/series_group.h"

#include <algorithm>

namespace tesk {

QList<int> SeriesGroup::sortedSeasons() const
{
    QList<int> numbers;
    numbers.reserve(seasons.size());
    for (const auto &season : seasons)
        numbers.append(season.first);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

qsizetype SeriesGroup::totalEpisodes() const
{
    qsizetype total = 0;
    for (const auto &season : seasons)
        total += season.second.size();
    return total;
}

M3UEntry SeriesGroup::metadataEntry() const
{
    M3UEntry entry;
    entry.name = title;
    entry.logo = logo;
    entry.group = group;
    entry.section = ContentSection::series;
    entry.seriesTitle = title;
    entry.index = -1;
    return entry;
}

} // namespace tesk
