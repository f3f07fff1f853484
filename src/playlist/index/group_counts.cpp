#include "playlist/index/group_counts.h"

#include <QHash>

#include <utility>

namespace tesk {

namespace {

size_t hashOf(const QString &title)
{
    // The process's seed: titles chosen to collide in one process do not in another.
    return qHash(title, QHashSeed::globalSeed());
}

} // namespace

GroupCounts::GroupCounts(M3UEntryList entries)
{
    auto counted = std::make_shared<Counted>();
    counted->entries = std::move(entries);
    counted->table.assign(16, 0);
    const M3UEntryList &list = counted->entries;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const size_t at = counted->placeOf(list.at(i).group);
        if (const quint32 number = counted->table[at]; number != 0) {
            ++counted->groups[number - 1].entries;
            continue;
        }
        counted->groups.push_back(Group{quint32(i), 1});
        counted->table[at] = quint32(counted->groups.size());
        counted->growIfHalfFull();
    }
    // Kept as long as the section's statistics: not a spare half of a grown vector.
    counted->groups.shrink_to_fit();
    m_counted = std::move(counted);
}

qint64 GroupCounts::value(const QString &title) const
{
    if (isEmpty())
        return 0;
    const quint32 number = m_counted->table[m_counted->placeOf(title)];
    return number == 0 ? 0 : m_counted->groups[number - 1].entries;
}

size_t GroupCounts::Counted::placeOf(const QString &title) const
{
    const size_t mask = table.size() - 1;
    size_t at = hashOf(title) & mask;
    while (table[at] != 0 && titleOf(groups[table[at] - 1]) != title)
        at = (at + 1) & mask;
    return at;
}

void GroupCounts::Counted::growIfHalfFull()
{
    if (2 * groups.size() <= table.size())
        return;
    std::vector<quint32> grown(2 * table.size(), 0);
    const size_t mask = grown.size() - 1;
    for (quint32 number = 1; number <= quint32(groups.size()); ++number) {
        size_t at = hashOf(titleOf(groups[number - 1])) & mask;
        while (grown[at] != 0)
            at = (at + 1) & mask;
        grown[at] = number;
    }
    table = std::move(grown);
}

} // namespace tesk
