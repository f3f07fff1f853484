/*
 * Fills an order with 32-bit indices into the title list, either 0, 1, 2 and so on or the places
 * given, and writes the titles out in that order.
 */
#include "catalog/grouping/ordered_titles.h"

#include <numeric>

namespace tesk {

// m_places can take its size from m_titles because m_titles is declared, and so initialised,
// first.
OrderedTitles::OrderedTitles(QStringList titles) : m_titles(std::move(titles)), m_places(m_titles.size())
{
    std::iota(m_places.begin(), m_places.end(), quint32(0));
}

OrderedTitles::OrderedTitles(QStringList titles, const std::vector<qsizetype> &places)
    : m_titles(std::move(titles))
{
    m_places.reserve(qsizetype(places.size()));
    for (const qsizetype place : places)
        m_places << quint32(place);
}

QStringList OrderedTitles::toList() const
{
    QStringList list;
    list.reserve(size());
    for (const quint32 place : m_places)
        list << m_titles[place];
    return list;
}

} // namespace tesk
