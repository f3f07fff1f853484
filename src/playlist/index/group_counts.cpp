#include "playlist/index/group_counts.h"

#include <utility>

namespace tesk {

GroupCounts::GroupCounts(M3UEntryList entries)
{
    auto counted = std::make_shared<Counted>();
    counted->entries = std::move(entries);
    const auto titleOf = [&counted = *counted](quint32 number) -> const QString & { return counted.titleOf(number); };
    const M3UEntryList &list = counted->entries;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const quint32 next = quint32(counted->groups.size());
        // Pushed first: the table reads a new group's title through it.
        counted->groups.push_back(Group{quint32(i), 0});
        const quint32 number = counted->numbers.add(list.at(i).group, next, titleOf);
        if (number != next)
            counted->groups.pop_back();
        ++counted->groups[number].entries;
    }
    // Kept as long as the section's statistics: not a spare half of a grown vector.
    counted->groups.shrink_to_fit();
    m_counted = std::move(counted);
}

qint64 GroupCounts::value(const QString &title) const
{
    if (isEmpty())
        return 0;
    const qint64 number = m_counted->numbers.find(title, [this](quint32 n) -> const QString & {
        return m_counted->titleOf(n);
    });
    return number < 0 ? 0 : m_counted->groups[size_t(number)].entries;
}

} // namespace tesk
