/*
 * Keeps a season's episodes as positions into an entry list, and sums up a series over its
 * seasons. A season either points into a list shared with others or owns its entries; appending a
 * foreign entry turns the first kind into the second. Sorting and reading go through the
 * positions, so the entries themselves stay put.
 */
#include "content/models/series_group.h"

#include <algorithm>

namespace tesk {

SeasonEpisodes::SeasonEpisodes(M3UEntryList entries) : m_source(std::move(entries))
{
    m_positions.reserve(m_source.size());
    for (qsizetype i = 0; i < m_source.size(); ++i)
        m_positions.append(qint32(i));
}

SeasonEpisodes::SeasonEpisodes(M3UEntryList source, QList<qint32> positions)
    : m_source(std::move(source)), m_positions(std::move(positions)), m_ownsSource(false)
{
}

void SeasonEpisodes::append(const SeasonEpisodes &from, qsizetype i)
{
    if (isEmpty()) {
        m_source = from.m_source;
        m_ownsSource = false;
    }
    // Equal data pointers mean both seasons share one list buffer, so a position means the same
    // entry in each. An empty season has just adopted that list and takes this path.
    if (m_source.constData() == from.m_source.constData()) {
        m_positions.append(from.m_positions.at(i));
        return;
    }
    append(from.at(i));
}

void SeasonEpisodes::append(const M3UEntry &entry)
{
    // Positions 5 and 9 of a shared list become copies at 0 and 1, and the new entry lands at 2.
    if (!m_ownsSource)
        *this = SeasonEpisodes(toList());
    m_source.append(entry);
    m_positions.append(qint32(m_source.size() - 1));
}

void SeasonEpisodes::sortByEpisode()
{
    std::stable_sort(m_positions.begin(), m_positions.end(), [this](qint32 a, qint32 b) {
        // An entry without an episode number sorts as episode 0, ahead of episode 1.
        return m_source.at(a).episode.value_or(0) < m_source.at(b).episode.value_or(0);
    });
    m_positions.squeeze();
}

M3UEntryList SeasonEpisodes::toList() const
{
    M3UEntryList list;
    list.reserve(size());
    for (const qint32 position : m_positions)
        list.append(m_source.at(position));
    return list;
}

QList<int> SeriesGroup::sortedSeasons() const
{
    QList<int> numbers;
    numbers.reserve(seasons.size());
    for (const auto &season : seasons)
        numbers.append(season.first);
    // The map keeps first-seen order, so seasons met as 2, 1, 3 come out as 1, 2, 3.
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
