// The list column's rows keep names only as far as a row is shown by another name than
// its id; every row reads back as it was added, and equal rows compare equal however
// they were made.
#include "shell/navigation/list_column_rows.h"

#include <gtest/gtest.h>

#include <vector>

namespace tesk {
namespace {

TEST(ListColumnRows, EveryRowReadsBackAsAdded)
{
    // The lists range from no rows at all through rows that show their own id, renamed rows at the
    // front, in the middle and mixed in, to non-Latin text and a row with an empty id that still
    // has a name.
    const std::vector<std::vector<ListColumnRow>> cases = {
            {},
            {{"A", "A"}, {"B", "B"}},
            {{"Favoritos", "Favorites"}, {"Todos los canales", "All channels"}, {"A", "A"}, {"B", "B"}},
            {{"A", "A"}, {"B", "B"}, {"Netflix 4K", "Netflix"}, {"C", "C"}},
            {{"2026 Estrenos", "Películas 2026"}, {"D", "D"}, {"E", "É"}, {"F", "F"}},
            {{"ᴴᴰ Sport", "Sport"}, {"Кино", "Кино"}, {"", "Sin grupo"}},
    };
    for (const std::vector<ListColumnRow> &added : cases) {
        ListColumnRows rows;
        for (const ListColumnRow &row : added)
            rows << row;
        // A wrong size ends the test here, because the loop below runs to rows.size() and would
        // index past the end of added if rows held more.
        ASSERT_EQ(rows.size(), qsizetype(added.size()));
        std::vector<ListColumnRow> read;
        // Iteration is checked apart from id() and displayName(), so a fault in one way of reading
        // can't hide behind the other.
        for (const ListColumnRow &row : rows)
            read.push_back(row);
        EXPECT_EQ(read, added);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows.id(i), added[size_t(i)].id);
            EXPECT_EQ(rows.displayName(i), added[size_t(i)].displayName);
        }
    }
}

TEST(ListColumnRows, RowsOnTopOfOrderedTitlesReadAsOneList)
{
    // The titles' own list holds them in another order, one of them left out.
    const OrderedTitles ids({"B", "Кино ᴴᴰ", "Z", "A"}, std::vector<qsizetype>{3, 1, 0});
    // Positions 3, 1 and 0 pick A, Кино ᴴᴰ and B out of the four titles, and Z at position 2 is
    // never picked. With two rows on top and two appended below, that makes seven.
    ListColumnRows rows({{"Favoritos", "Favorites"}, {"Todos los canales", "All channels"}}, ids);
    rows << ListColumnRow{"C", "Cee"} << ListColumnRow{"D", "D"};
    const ListColumnRows expected{{"Favoritos", "Favorites"}, {"Todos los canales", "All channels"}, {"A", "A"},
                                  {"Кино ᴴᴰ", "Кино ᴴᴰ"}, {"B", "B"}, {"C", "Cee"}, {"D", "D"}};
    EXPECT_EQ(rows, expected);
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows.at(1), (ListColumnRow{"Todos los canales", "All channels"}));
    EXPECT_EQ(rows.at(3), (ListColumnRow{"Кино ᴴᴰ", "Кино ᴴᴰ"}));
    // Index 7 is one past the last of the seven rows, where value() answers with a default row.
    EXPECT_EQ(rows.value(7), ListColumnRow());
    EXPECT_EQ(ListColumnRows({}, ids), (ListColumnRows{{"A", "A"}, {"Кино ᴴᴰ", "Кино ᴴᴰ"}, {"B", "B"}}));
    OrderedTitles kept = ids;
    kept.removeIf([](const QString &title) { return title == u"A"; });
    EXPECT_EQ(kept.toList(), (QStringList{"Кино ᴴᴰ", "B"}));
    EXPECT_EQ(ids.toList(), (QStringList{"A", "Кино ᴴᴰ", "B"})) << "a copy's removal leaves the original";
}

TEST(ListColumnRows, RowsCompareByWhatTheyShow)
{
    const ListColumnRows named{{"A", "A"}, {"B", "B"}};
    ListColumnRows plain;
    plain << ListColumnRow{"A", "A"} << ListColumnRow{"B", "B"};
    EXPECT_EQ(named, plain);
    // The three lists differ from named in one way each: a display name, an id, and the number of
    // rows.
    EXPECT_NE(named, (ListColumnRows{{"A", "A"}, {"B", "Bee"}}));
    EXPECT_NE(named, (ListColumnRows{{"A", "A"}, {"C", "C"}}));
    EXPECT_NE(named, (ListColumnRows{{"A", "A"}}));
    const ListColumnRows copy = named;
    EXPECT_TRUE(copy.sharesRowsWith(named));
    const ListColumnRows ordered({}, OrderedTitles({"A", "B"}));
    EXPECT_EQ(ordered, named);
    EXPECT_TRUE(ListColumnRows(ordered).sharesRowsWith(ordered));
    // Sharing comes from copying, not from equality: ordered and named compare equal, but they
    // were built separately.
    EXPECT_FALSE(ordered.sharesRowsWith(named));
    EXPECT_FALSE(plain.sharesRowsWith(named));
}

} // namespace
} // namespace tesk
