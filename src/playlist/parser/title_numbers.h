#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <bit>
#include <utility>
#include <vector>

namespace tesk {

// Titles found by their text through a table of their numbers, not of the titles: a
// list of a million group titles costs 4 to 8 bytes a title here, where a set of the
// titles took some 40. Open addressing kept at most half full; a place holds a title's
// number + 1 (0: empty). Hashed with the process's seed: titles chosen to collide in
// one process do not in another, so they cannot make it slow. The titles stay where
// they are: each call reads them through `titleOf(number)` (numbers below 2^32).
class TitleNumbers {
public:
    // Room for `titles` titles before the table grows.
    explicit TitleNumbers(size_t titles = 0) : m_places(std::bit_ceil(2 * titles + 2), 0) {}

    // The number of the title equal to `text`, or -1.
    template <typename TitleOf>
    qint64 find(QStringView text, const TitleOf &titleOf) const
    {
        const quint32 held = m_places[placeOf(text, titleOf)];
        return held == 0 ? -1 : qint64(held) - 1;
    }

    // Gives `text` (the title `number` reads) that number, unless an equal title has one
    // already: the number the title has now.
    template <typename TitleOf>
    quint32 add(QStringView text, quint32 number, const TitleOf &titleOf)
    {
        quint32 &place = m_places[placeOf(text, titleOf)];
        if (place != 0)
            return place - 1;
        place = number + 1;
        if (2 * ++m_count > m_places.size())
            grow(titleOf);
        return number;
    }

private:
    template <typename TitleOf>
    size_t placeOf(QStringView text, const TitleOf &titleOf) const
    {
        const size_t mask = m_places.size() - 1;
        size_t at = qHash(text, m_seed) & mask;
        while (m_places[at] != 0 && QStringView(titleOf(m_places[at] - 1)) != text)
            at = (at + 1) & mask;
        return at;
    }

    template <typename TitleOf>
    void grow(const TitleOf &titleOf)
    {
        const std::vector<quint32> held = std::exchange(m_places, std::vector<quint32>(2 * m_places.size(), 0));
        const size_t mask = m_places.size() - 1;
        for (const quint32 number : held) {
            if (number == 0)
                continue;
            size_t at = qHash(QStringView(titleOf(number - 1)), m_seed) & mask;
            while (m_places[at] != 0)
                at = (at + 1) & mask;
            m_places[at] = number;
        }
    }

    std::vector<quint32> m_places;
    size_t m_count = 0;
    size_t m_seed = QHashSeed::globalSeed();
};

} // namespace tesk
