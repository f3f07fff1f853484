// The manifest keeps every section's group titles for as long as the list is loaded,
// and a section's parse packs the same titles again for its entries: in a list whose
// every entry has a group of its own, that was each title held twice (some 26 MB for
// a million groups). Pointing the entries at the manifest's strings keeps one copy.
#include "playlist/index/shared_group_titles.h"

#include <QHashFunctions>

#include <bit>
#include <optional>
#include <vector>

namespace tesk {

namespace {

// The titles found by their text: open addressing at most half full, a place holding
// a title's number + 1 (4 bytes a title). Hashed with the process's seed: titles
// chosen to collide cannot make it slow.
class TitleTable {
public:
    explicit TitleTable(const QStringList &titles)
        : m_titles(titles), m_mask(std::bit_ceil(size_t(2 * titles.size() + 2)) - 1), m_places(m_mask + 1, 0),
          m_seed(QHashSeed::globalSeed())
    {
        for (qsizetype number = 0; number < titles.size(); ++number) {
            quint32 &place = m_places[placeOf(titles[number])];
            if (place == 0)
                place = quint32(number + 1); // a title listed twice keeps its first
        }
    }

    // The listed string equal to `text`, or null.
    const QString *find(QStringView text) const
    {
        const quint32 place = m_places[placeOf(text)];
        return place == 0 ? nullptr : &m_titles[place - 1];
    }

private:
    // The place of `text`'s title, or the empty place where it would go.
    size_t placeOf(QStringView text) const
    {
        size_t at = qHash(text, m_seed) & m_mask;
        while (m_places[at] != 0 && m_titles[m_places[at] - 1] != text)
            at = (at + 1) & m_mask;
        return at;
    }

    const QStringList &m_titles;
    size_t m_mask;
    std::vector<quint32> m_places;
    size_t m_seed;
};

} // namespace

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
    std::optional<TitleTable> table;
    const auto listed = [&](const QString &group) -> const QString * {
        if (next < titles.size() && titles[next] == group)
            return &titles[next++];
        if (!table)
            table.emplace(titles);
        return table->find(group);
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
