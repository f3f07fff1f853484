// The manifest keeps every section's group titles for as long as the list is loaded,
// and a section's parse packs the same titles again for its entries: in a list whose
// every entry has a group of its own, that was each title held twice (some 26 MB for
// a million groups). Pointing the entries at the manifest's strings keeps one copy.
#include "playlist/index/shared_group_titles.h"

#include "playlist/parser/title_numbers.h"

#include <optional>

namespace tesk {

void shareGroupTitles(M3UEntryList &entries, const QStringList &titles)
{
    if (entries.isEmpty() || titles.isEmpty())
        return;
    // The manifest lists a section's titles in the order the body first gives them to
    // the section's entries, the order a walk over the entries meets them: a title met
    // for the first time is the next one listed. The table is made only for a title
    // met elsewhere in the list (one that comes back after others, a manifest from
    // elsewhere): a list of a million groups then costs no table and no hashing.
    qsizetype next = 0;
    const auto titleOf = [&titles](quint32 number) -> const QString & { return titles[number]; };
    std::optional<TitleNumbers> table;
    const auto listed = [&](const QString &group) -> const QString * {
        if (next < titles.size() && titles[next] == group)
            return &titles[next++];
        if (!table) {
            table.emplace(size_t(titles.size()));
            for (qsizetype number = 0; number < titles.size(); ++number)
                table->add(titles[number], quint32(number), titleOf); // a title listed twice keeps its first
        }
        const qint64 number = table->find(group, titleOf);
        return number < 0 ? nullptr : &titles[number];
    };
    // Entries of one group usually stand together and share the parse's string: only
    // a string other than the one before is looked up. Strings are told apart by place
    // and size: the walk makes no string, so a later entry's string at the place of the
    // one before is a window on the same characters.
    quintptr previousData = 0;
    qsizetype previousSize = -1;
    const QString *shared = nullptr;
    for (M3UEntry &entry : entries) {
        QString &group = entry.group;
        if (group.isEmpty())
            continue;
        const quintptr data = quintptr(group.constData());
        if (data != previousData || group.size() != previousSize) {
            previousData = data;
            previousSize = group.size();
            shared = listed(group);
        }
        if (shared)
            group = *shared;
    }
}

} // namespace tesk
