#include "catalog/sorting/recency_sorters.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

M3UEntry film(const char *name, std::optional<int> year = std::nullopt, const char *group = "", qint64 index = 0)
{
    M3UEntry entry;
    entry.section = ContentSection::movies;
    entry.name = QString::fromUtf8(name);
    entry.year = year;
    entry.group = QString::fromUtf8(group);
    entry.index = index;
    return entry;
}

M3UEntry episode(const char *name, std::optional<int> year = std::nullopt)
{
    M3UEntry entry = film(name, year);
    entry.section = ContentSection::series;
    return entry;
}

// Seasons are added in the order given (the order first seen).
SeriesGroup series(const char *title, std::initializer_list<std::pair<int, M3UEntryList>> seasons,
                   int order = SeriesGroup::kNoOrder)
{
    SeriesGroup group;
    group.title = QString::fromUtf8(title);
    group.order = order;
    for (const auto &[number, episodes] : seasons)
        group.seasons.insert(number, episodes);
    return group;
}

QStringList titlesOf(const QList<SeriesGroup> &list)
{
    QStringList titles;
    for (const SeriesGroup &one : list)
        titles.append(one.title);
    return titles;
}

} // namespace

TEST(MovieRecencySorter, YearOfAnEntry)
{
    struct Case {
        M3UEntry entry;
        int year;
    };
    const Case cases[] = {
        {film("Movie", 2004, "Estrenos 2023"), 2004},
        {film("Movie", 0, "Estrenos 1998 y 2031"), 2031}, // a stored 0 counts as no year
        {film("Movie", std::nullopt, "Estrenos 2040"), 0},
        {film("Movie (2001)", std::nullopt, "Estrenos 2030"), 2001},
        {film("Movie 1995", std::nullopt, "Estrenos 2030"), 1995},
        {film("Movie 2033", std::nullopt, "Estrenos 1999"), 1999}, // out of the name rule's range
        {film("Movie", std::nullopt, "Cine 1899 2035 2036"), 2035},
        {film("Movie", std::nullopt, "Cine"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry.name.toStdString() + " / " + c.entry.group.toStdString());
        EXPECT_EQ(MovieRecencySorter::yearForEntry(c.entry), c.year);
    }
    EXPECT_EQ(MovieRecencySorter::yearFromGroup(QStringLiteral("Cine 20301")), std::nullopt);
}

TEST(MovieRecencySorter, IndicesNewestFirstThenPositionNameIndex)
{
    const M3UEntryList entries = {
        film("Old", 1990, "", 0),       // 0
        film("Banana", 2020, "", 5),    // 1
        film("apple", 2020, "", 5),     // 2: same year and position: lower-case name decides
        film("Cherry", 2020, "", 3),    // 3: earlier in the playlist
        film("Unplaced", 2020, "", -1), // 4: no position: after every placed 2020 entry
        film("Zed", 2021, "", 99),      // 5
        film("apple", 2020, "", 5),     // 6: equal in every key but the index
        film("No year", std::nullopt, "", 1),
    };
    QList<int> indices = {0, 1, 2, 3, 4, 5, 6, 7};
    MovieRecencySorter::sortIndices(indices, entries);
    EXPECT_EQ(indices, (QList<int>{5, 3, 2, 6, 1, 4, 0, 7}));

    // The result does not depend on the order the indices come in.
    QList<int> reversed = {7, 6, 5, 4, 3, 2, 1, 0};
    MovieRecencySorter::sortIndices(reversed, entries);
    EXPECT_EQ(reversed, indices);

    // A subset sorts alone; the entry list is left as it is.
    QList<int> subset = {4, 0, 1};
    MovieRecencySorter::sortIndices(subset, entries);
    EXPECT_EQ(subset, (QList<int>{1, 4, 0}));
    EXPECT_EQ(entries.at(0).name.toStdString(), "Old");
}

TEST(SeriesRecencySorter, SeasonsAndYears)
{
    const SeriesGroup noSeasons = series("Empty 2012", {});
    EXPECT_EQ(SeriesRecencySorter::maxSeason(noSeasons), 0);
    EXPECT_EQ(SeriesRecencySorter::yearOfLatestSeason(noSeasons), 2012);

    // The latest season's first episode decides, with the last year in its name,
    // even when an earlier season stores a year.
    const SeriesGroup latestNamed = series("Show", {{3, {episode("Show 2019 S03E01 2021"), episode("x", 2023)}},
                                                    {1, {episode("Show S01E01", 2005)}}});
    EXPECT_EQ(SeriesRecencySorter::maxSeason(latestNamed), 3);
    EXPECT_EQ(SeriesRecencySorter::yearOfLatestSeason(latestNamed), 2021);
    EXPECT_EQ(SeriesRecencySorter::yearForGroup(latestNamed), 2023); // first stored year, seasons as first seen

    // Episodes of the latest season without any year: the next one is asked.
    const SeriesGroup laterEpisode = series("Show", {{2, {episode("Show S02E01"), episode("Show S02E02", 2015)}}});
    EXPECT_EQ(SeriesRecencySorter::yearOfLatestSeason(laterEpisode), 2015);

    // No year in the latest season: the whole series is asked.
    const SeriesGroup latestSilent = series("Show", {{1, {episode("Show S01E01", 2008)}}, {2, {episode("S02E01")}}});
    EXPECT_EQ(SeriesRecencySorter::yearOfLatestSeason(latestSilent), 2008);

    // Only season 0: any stored year, else the title (no range check).
    const SeriesGroup specials = series("Show", {{0, {episode("Special"), episode("Special 2", 2011)}}});
    EXPECT_EQ(SeriesRecencySorter::maxSeason(specials), 0);
    EXPECT_EQ(SeriesRecencySorter::yearOfLatestSeason(specials), 2011);
    const SeriesGroup specialsTitled = series("Show 1999 2099", {{0, {episode("Special 2003")}}});
    EXPECT_EQ(SeriesRecencySorter::yearOfLatestSeason(specialsTitled), 2099);
    EXPECT_EQ(SeriesRecencySorter::yearForGroup(series("Show", {})), 0);

    EXPECT_EQ(SeriesRecencySorter::yearFromTitle(QStringLiteral("Dark 2017 (2020)")), 2020);
    EXPECT_EQ(SeriesRecencySorter::yearFromTitle(QStringLiteral("Dark 2017a")), std::nullopt);
}

TEST(SeriesRecencySorter, GroupsByYearOrderSeasonsTitle)
{
    const QList<SeriesGroup> unsorted = {
        series("Old", {{1, {episode("e", 1999)}}}, 1),
        series("few seasons", {{1, {episode("e", 2020)}}}, 2),
        series("Many seasons", {{1, {episode("e")}}, {4, {episode("e", 2020)}}}, 2),
        series("later in group", {{1, {episode("e", 2020)}}}, 3),
        series("Brand new", {{1, {episode("e", 2024)}}}, 9),
        series("alpha", {{1, {episode("e", 2020)}}}, 2),
        series("No year", {{1, {episode("e")}}}, 1),
    };
    const QStringList expected = {QStringLiteral("Brand new"), QStringLiteral("Many seasons"),
                                  QStringLiteral("alpha"),     QStringLiteral("few seasons"),
                                  QStringLiteral("later in group"), QStringLiteral("Old"),
                                  QStringLiteral("No year")};

    QList<SeriesGroup> values = unsorted; // shares its data with `unsorted` until sorted
    SeriesRecencySorter::sortGroups(values);
    EXPECT_EQ(titlesOf(values), expected);
    // The copy that shared its data is untouched.
    EXPECT_EQ(titlesOf(unsorted),
              (QStringList{QStringLiteral("Old"), QStringLiteral("few seasons"), QStringLiteral("Many seasons"),
                           QStringLiteral("later in group"), QStringLiteral("Brand new"), QStringLiteral("alpha"),
                           QStringLiteral("No year")}));
    EXPECT_EQ(values.at(1).seasons.size(), 2); // series move whole

    QList<const SeriesGroup *> pointers;
    for (const SeriesGroup &one : unsorted)
        pointers.append(&one);
    SeriesRecencySorter::sortGroups(pointers);
    QStringList pointerTitles;
    for (const SeriesGroup *one : pointers)
        pointerTitles.append(one->title);
    EXPECT_EQ(pointerTitles, expected);
}
