// Counting a section's entries per provider group.
#include "playlist/index/group_counts.h"

#include <gtest/gtest.h>

#include <QHash>

#include <utility>
#include <vector>

using namespace tesk;

namespace {

// Sets nothing but the group, the one field these tests count by. The entries keep the order of
// the titles given.
M3UEntryList entriesOfGroups(const QStringList &groups)
{
    M3UEntryList entries;
    for (const QString &group : groups)
        entries.append(M3UEntry{.group = group});
    return entries;
}

// Titles whose hashes agree in their low 16 bits: they share a place in any table of
// up to 65,536 places, so each lookup walks past the others.
QStringList collidingTitles(int count)
{
    // The titles collide for this seed alone, so it must be the one that the counting table hashes
    // with. It can differ from one run to the next, which is why the titles are searched for and
    // not written down.
    const size_t seed = QHashSeed::globalSeed();
    const QString first = QStringLiteral("Grupo 0");
    const size_t wanted = qHash(first, seed) & 0xFFFF;
    QStringList titles{first};
    // About one title in 65,536 matches, so finding six more takes some 400,000 tries on average.
    for (int i = 1; titles.size() < count; ++i) {
        const QString title = QStringLiteral("Grupo %1").arg(i);
        if ((qHash(title, seed) & 0xFFFF) == wanted)
            titles << title;
    }
    return titles;
}

struct CountCase {
    const char *what;
    QStringList groups;                         // the entries' groups, in order
    std::vector<std::pair<QString, qint64>> counts; // asked titles and their counts
    qsizetype distinct;
};

} // namespace

TEST(GroupCounts, CountsTheEntriesOfEachGroup)
{
    QStringList colliding = collidingTitles(7);
    // Left out of the entries but asked for later: its lookup lands among the six others and must
    // end in 0, not in a neighbour's count.
    const QString absentColliding = colliding.takeLast();
    // In the colliding case the list is followed by its tail from index 2 and its tail from index
    // 5. Titles 0 and 1 thus occur once, 2 to 4 twice and 5 three times: 11 entries in 6 groups.
    // The empty-title case asks with both an empty and a null string, which must share one count.
    const std::vector<CountCase> cases{
        {"repeated", {"Deportes", "Deportes", "Deportes"}, {{"Deportes", 3}, {"deportes", 0}}, 1},
        {"accented apart from plain",
         {"Películas", "Peliculas", "Películas", "Música"},
         {{"Películas", 2}, {"Peliculas", 1}, {"Música", 1}, {"Musica", 0}},
         3},
        {"Cyrillic and CJK",
         {"Россия", "中国 电视", "Россия", "日本"},
         {{"Россия", 2}, {"中国 电视", 1}, {"日本", 1}, {"中国", 0}},
         3},
        {"tagged apart from plain",
         {"ES: LA 1 ᴴᴰ", "ES: LA 1 HD", "ES: LA 1 ᴴᴰ"},
         {{"ES: LA 1 ᴴᴰ", 2}, {"ES: LA 1 HD", 1}, {"ES: LA 1", 0}},
         2},
        {"empty title", {"", "Noticias", ""}, {{"", 2}, {QString(), 2}, {"Noticias", 1}}, 2},
        {"one group standing apart",
         {"Cine", "Series", "Cine", "Infantil", "Series", "Cine"},
         {{"Cine", 3}, {"Series", 2}, {"Infantil", 1}},
         3},
        {"colliding titles",
         colliding + colliding.mid(2) + colliding.mid(5),
         {{colliding[0], 1}, {colliding[2], 2}, {colliding[4], 2}, {colliding[5], 3}, {absentColliding, 0}},
         6},
        {"no entries", {}, {{"Deportes", 0}, {"", 0}}, 0},
    };
    for (const CountCase &c : cases) {
        SCOPED_TRACE(c.what);
        const GroupCounts counts(entriesOfGroups(c.groups));
        for (const auto &[title, expected] : c.counts)
            EXPECT_EQ(counts.value(title), expected) << title.toStdString();
        EXPECT_EQ(counts.size(), c.distinct);
        EXPECT_EQ(counts.isEmpty(), c.distinct == 0);
    }
    // A default-built table has no entries behind it, and a lookup in it must still answer 0.
    EXPECT_TRUE(GroupCounts().isEmpty());
    EXPECT_EQ(GroupCounts().value(QStringLiteral("Deportes")), 0);
}

// Thousands of groups, interleaved and of different sizes: the counts stay those of a
// hash of every title as the table grows.
TEST(GroupCounts, ManyInterleavedGroupsCountAsAHashOfTitles)
{
    QStringList groups;
    // A group appears in as many rounds as its number modulo 4, plus one: group 0 once, group 3
    // four times. That makes 12,500 entries, with a group's repeats thousands of entries apart,
    // after the table has grown.
    for (int round = 0; round < 4; ++round)
        for (int group = 0; group < 5000; ++group)
            if (group % 4 >= round)
                groups << QStringLiteral("Canal %1 ᴴᴰ").arg(group);
    QHash<QString, qint64> expected;
    for (const QString &group : groups)
        ++expected[group];

    const GroupCounts counts(entriesOfGroups(groups));
    EXPECT_EQ(counts.size(), 5000);
    // Mismatches are added up and checked once, so a broken table gives one failure and not
    // thousands.
    qsizetype wrong = 0;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        wrong += counts.value(it.key()) != it.value();
    EXPECT_EQ(wrong, 0);
    // Two near misses: a title without its tag, and the number just past the last group, 4999.
    EXPECT_EQ(counts.value(QStringLiteral("Canal 3")), 0);
    EXPECT_EQ(counts.value(QStringLiteral("Canal 5000 ᴴᴰ")), 0);
}
