// Which rows of the films screen the catalogue store answers, before and after it
// holds the active list's films.
#include "playlist/index/films_row_source.h"

#include "playlist/index_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tesk::testing {
namespace {

using Row = FilmsRowSource::Row;

TEST_F(IndexProviderTest, TheStoreAnswersAFilmsRowOnlyOnceItHoldsTheFilmsAndOnlyTheRowsItCanRead)
{
    // Loading the playlist registers its hash but does not yet index its films; that takes the
    // loadSection call further down.
    wait(provider->loadFromString(samplePlaylist()));
    settle();
    const QStringList hashes = FilmsRowSource::activeHashes(registry, *provider);
    ASSERT_EQ(hashes, QStringList{hashOfSample()});

    // The group titles have three states, and the cases use them all: a set with a title, an empty
    // set for a group the provider has no titles for, and no set at all for a row that is not a
    // group.
    const std::optional<QSet<QString>> titles = QSet<QString>{QStringLiteral("ACCION (CAST)")};
    const std::optional<QSet<QString>> noTitles = QSet<QString>{};
    const struct Case {
        const char *what;
        Row row;
        std::optional<QSet<QString>> groupTitles;
        bool fromStoreOnceHeld;
    } cases[] = {
        {"a provider group", Row::providerGroup, titles, true},
        {"a listed group without provider titles", Row::providerGroup, noTitles, false},
        {"a row that is no group", Row::providerGroup, std::nullopt, false},
        {"a year row", Row::yearGroup, titles, false},
        {"the own list", Row::myList, std::nullopt, true},
        {"the history", Row::history, std::nullopt, true},
        {"the recent films", Row::recent, std::nullopt, true},
        {"the favourites", Row::otherPinned, std::nullopt, false},
    };

    // Opened before the films are indexed, so each row is refused, including those marked as
    // readable in the table.
    const FilmsRowSource before = wait(FilmsRowSource::open(sql.get(), hashes));
    EXPECT_FALSE(before.storeHoldsFilms());
    for (const Case &c : cases)
        EXPECT_FALSE(before.readsFromStore(c.row, c.groupTitles)) << c.what;

    wait(provider->loadSection(ContentSection::movies));
    ASSERT_TRUE(filmsIndexed(hashOfSample()));
    // Opened again now that the films are indexed, and checked against the table's last column.
    const FilmsRowSource held = wait(FilmsRowSource::open(sql.get(), hashes));
    EXPECT_TRUE(held.storeHoldsFilms());
    for (const Case &c : cases)
        EXPECT_EQ(held.readsFromStore(c.row, c.groupTitles), c.fromStoreOnceHeld) << c.what;
    EXPECT_EQ(wait(held.groupFilms(*titles)).size(), 1);

    // Without a registered source the index's own hash stands for the active list.
    registry.clear();
    EXPECT_EQ(FilmsRowSource::activeHashes(registry, *provider), QStringList{hashOfSample()});
}

// The answer gives indexes into the section list, not playlist positions: the films at 5 and 14
// are found at 1 and 3. A row matches when both position and address agree. One row without a
// match voids the whole answer, even if the others were found, whereas no rows at all is a valid,
// empty answer.
TEST(FilmsRowSourcePositions, StoreRowsAreFoundInTheSectionByPlaylistPositionAndAddress)
{
    const auto film = [](qint64 position, const char *url) {
        M3UEntry entry;
        entry.section = ContentSection::movies;
        entry.index = position;
        entry.url = EntryAddress(url);
        return entry;
    };
    // The section in playlist order, with gaps where other sections' entries stand.
    const M3UEntryList films{film(2, "http://vod.example/a.mp4"), film(5, "http://vod.example/b.mp4"),
                             film(9, "http://vod.example/c.mp4"), film(14, "http://vod.example/d.mp4")};
    const struct Case {
        const char *what;
        M3UEntryList rows;
        std::optional<QList<int>> positions;
    } cases[] = {
        {"a group's rows, in the store's order", {films[1], films[3]}, QList<int>{1, 3}},
        {"rows in any order keep theirs", {films[2], films[0]}, QList<int>{2, 0}},
        {"no rows", {}, QList<int>{}},
        {"a film of another list at a position this one has not",
         {films[0], film(7, "http://vod.example/x.mp4")}, std::nullopt},
        {"another film at a position this one has", {film(9, "http://other.example/c.mp4")}, std::nullopt},
        {"a film past the section's end", {film(20, "http://vod.example/e.mp4")}, std::nullopt},
        {"a row without a playlist position", {film(-1, "http://vod.example/a.mp4")}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FilmsRowSource::positionsIn(films, c.rows), c.positions) << c.what;

    // A long section and a group spread over it, found row after row, and the same rows
    // out of order.
    M3UEntryList section;
    // Playlist positions run 1, 4, 7 and so on, so a row's position never equals its index, and
    // mixing up the two would show.
    for (int i = 0; i < 5000; ++i)
        section.append(film(3 * i + 1, QByteArray("http://vod.example/" + QByteArray::number(i) + ".mp4").constData()));
    M3UEntryList group;
    QList<int> expected;
    // The steps vary from 1 to 10: the picks begin 0, 1, 3, 7, 15, 20, 30, 39, 46, 49, 55, and the
    // pattern repeats every 55. A search that assumed even spacing would miss rows.
    for (int i = 0; i < 5000; i += 1 + i % 11) {
        group.append(section[i]);
        expected << i;
    }
    // The loop already ends on 4999 (90 runs of 55, plus 49), so the last film now stands twice in
    // the group, and its index has to come back twice.
    group.append(section.last());
    expected << 4999;
    EXPECT_EQ(FilmsRowSource::positionsIn(section, group), expected);
    // Reversed, each row lies before the previous one, so a search that only moves forward would
    // fail.
    std::reverse(group.begin(), group.end());
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(FilmsRowSource::positionsIn(section, group), expected);
}

} // namespace
} // namespace tesk::testing
