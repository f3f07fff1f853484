// The films filter as the worker runs it: rows, merged groups, year rows, pinned and
// recent rows, parental blocks; orders derived by hand from the entries below.
#include "screens/movies/movies_filter.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

// Runs computeMoviesFilterAndSort over one small fixed playlist and checks which films come back
// and in what order. The filter answers with positions in the entry list, which are turned back
// into film names so that a failure reads easily. One test walks a table of row, group and year
// selections under the same parental block; the other switches a single set of arguments from
// watch history to the user's list.
M3UEntry film(const QString &name, const QString &group, std::optional<int> year, qint64 ordinal,
              const QString &url = QString())
{
    M3UEntry entry;
    entry.name = name;
    entry.group = group;
    entry.year = year;
    entry.index = ordinal;
    entry.section = ContentSection::movies;
    // With no url given, the ordinal makes the address, so ordinal 3 ends in 3.mp4. Distinct
    // ordinals keep the addresses distinct, which the pinned rows need because they pick films by
    // address.
    entry.url = url.isEmpty() ? QStringLiteral("http://vod.example/") + QString::number(ordinal) + QStringLiteral(".mp4") : url;
    return entry;
}

// Playlist order; years from the field, the name or the group.
M3UEntryList entries()
{
    // Each ordinal equals the film's place in the list. The tests index this list directly and
    // expect ties in year to follow it, so a film inserted in the middle shifts both.
    return {
        film(QStringLiteral("Alfa"), QStringLiteral("Acción"), 2019, 0),
        film(QStringLiteral("Bravo (2023)"), QStringLiteral("Acción"), std::nullopt, 1),
        film(QStringLiteral("Charlie"), QStringLiteral("Action HD"), 2021, 2),
        film(QStringLiteral("Delta"), QStringLiteral("Drama"), 2023, 3),
        film(QStringLiteral("Eco"), QStringLiteral("Estrenos 2023"), std::nullopt, 4),
        film(QStringLiteral("Foxtrot"), QStringLiteral("XXX Adultos"), 2024, 5),
        film(QStringLiteral("Golf"), QStringLiteral("Drama"), std::nullopt, 6),
    };
}

// The positions must come from a filter run over this same list; they are used as indexes without
// a range check.
QStringList namesAt(const M3UEntryList &list, const QList<int> &positions)
{
    QStringList names;
    for (int p : positions)
        names << list[p].name;
    return names;
}

TEST(MoviesFilter, RowsGiveTheirFilmsNewestFirstWithoutBlockedGroups)
{
    const M3UEntryList list = entries();
    struct Case {
        const char *what;
        std::optional<QString> row;
        std::optional<QSet<QString>> groups;
        QStringList expected;
    };
    // In the merged group, films of both titles are sorted together by year: Bravo 2023, Charlie
    // 2021, Alfa 2019.
    const QList<Case> cases{
        // 2024 Foxtrot is blocked; then 2023 by position (Bravo 1, Delta 3, Eco 4), 2021, 2019, no year.
        {"no row", std::nullopt, std::nullopt,
         {QStringLiteral("Bravo (2023)"), QStringLiteral("Delta"), QStringLiteral("Eco"), QStringLiteral("Charlie"),
          QStringLiteral("Alfa"), QStringLiteral("Golf")}},
        {"a plain group", QStringLiteral("Drama"), std::nullopt, {QStringLiteral("Delta"), QStringLiteral("Golf")}},
        {"a merged group", QStringLiteral("Acción"), QSet<QString>{QStringLiteral("Acción"), QStringLiteral("Action HD")},
         {QStringLiteral("Bravo (2023)"), QStringLiteral("Charlie"), QStringLiteral("Alfa")}},
        // Its own group (none here) plus every film of 2023.
        {"a year row", QStringLiteral("Películas 2023"), std::nullopt,
         {QStringLiteral("Bravo (2023)"), QStringLiteral("Delta"), QStringLiteral("Eco")}},
        {"a year row of series labels", QStringLiteral("Series  2021"), std::nullopt, {QStringLiteral("Charlie")}},
        {"not a year row", QStringLiteral("Películas 2023 HD"), std::nullopt, {}},
        {"a blocked group", QStringLiteral("XXX Adultos"), std::nullopt, {}},
    };
    for (const Case &c : cases) {
        MoviesFilterArgs args;
        args.entries = list;
        args.rowFilter = c.row;
        args.groupTitles = c.groups;
        args.blockedGroups = {QStringLiteral("XXX Adultos")};
        EXPECT_EQ(namesAt(list, computeMoviesFilterAndSort(args)), c.expected) << c.what;
    }
}

TEST(MoviesFilter, PinnedRowsKeepTheirOwnOrder)
{
    const M3UEntryList list = entries();
    MoviesFilterArgs args;
    args.entries = list;
    args.rowFilter = QStringLiteral("Historial");
    args.pinnedKind = PinnedKind::history;
    // Most recent first, by address; a blocked film and an unknown id are left out.
    args.historyIds = {list[6].url, list[5].url, QStringLiteral("http://vod.example/gone.mp4"), list[0].url};
    args.blockedGroups = {QStringLiteral("XXX Adultos")};
    // Golf has no year yet precedes Alfa of 2019, so the order of the ids wins over the year
    // order.
    EXPECT_EQ(namesAt(list, computeMoviesFilterAndSort(args)), (QStringList{QStringLiteral("Golf"), QStringLiteral("Alfa")}));

    args.pinnedKind = PinnedKind::myList;
    args.rowFilter = QStringLiteral("Mi Lista");
    // Delta's id (position 3) is given before Bravo's (position 1), but the result runs by
    // position. The history ids are still set here and must not affect it.
    args.myListIds = {list[3].url, list[1].url};
    EXPECT_EQ(namesAt(list, computeMoviesFilterAndSort(args)), (QStringList{QStringLiteral("Bravo (2023)"), QStringLiteral("Delta")}))
            << "the user's list in entry order";
}

} // namespace
} // namespace tesk
