#pragma once

#include "content/models/m3u_entry.h"
#include "playlist/parser/title_numbers.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace tesk {

// How many entries of a section each provider group holds, counted once in a worker.
// A list can give each of a million entries its own group: a hash of titles to counts
// held a node of some 45 bytes per group beside the titles. This keeps 8 bytes per
// group (the place of its first entry and its count) and a table of 4-byte numbers at
// most half full, and reads the titles from the counted entries, which it shares (an
// implicitly shared list, not a copy). Copies share what was counted: the statistics
// are handed to every job that makes the list column's rows.
class GroupCounts {
public:
    GroupCounts() = default;
    // Counts in linear time; titles chosen to collide do not make it slow (the table is
    // hashed with the process's seed).
    explicit GroupCounts(M3UEntryList entries);

    // The entries of the group with this title; 0 when none has it.
    qint64 value(const QString &title) const;
    bool isEmpty() const { return size() == 0; }
    // The number of distinct groups.
    qsizetype size() const { return m_counted ? qsizetype(m_counted->groups.size()) : 0; }

private:
    // 4 bytes suffice: an entry takes over 100 bytes in memory (and its line in a body
    // fetched at most 512 MiB long), so a section never nears 2^32 entries.
    struct Group {
        quint32 firstEntry = 0;
        quint32 entries = 0;
    };
    struct Counted {
        M3UEntryList entries;
        std::vector<Group> groups; // in order of first appearance, numbered from 0
        TitleNumbers numbers;      // of the groups, by their titles

        const QString &titleOf(quint32 number) const { return entries.at(groups[number].firstEntry).group; }
    };

    std::shared_ptr<const Counted> m_counted;
};

} // namespace tesk
