/*
 * Checks which films and series RecentContentPicker takes for the recent lists, in what order, and
 * where it stops. Films are rejected by name, group, section or episode numbers, then either taken
 * in list order up to a limit or ranked by year. Series are taken from their groups in turns and
 * the picks are then ranked, with the date coming from a manual clock so that results do not
 * depend on the day of the run. The builders supply defaults, so each case spells out only what
 * matters to it.
 */
#include "catalog/sorting/recent_content_picker.h"
#include "platform/async/clock.h"
#include "catalog/utf8_text.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// A plain name with the default group passes the film tests, so a rejected case fails through the
// one thing it changes.
M3UEntry recentFilm(const char *name, const char *group = "Cine", std::optional<int> year = std::nullopt, qint64 index = -1)
{
    M3UEntry entry;
    entry.section = ContentSection::movies;
    entry.name = q(name);
    entry.group = q(group);
    entry.year = year;
    entry.index = index;
    return entry;
}

QStringList names(const M3UEntryList &entries)
{
    QStringList out;
    for (const M3UEntry &entry : entries)
        out << entry.name;
    return out;
}

// `picked` says whether the entry survives when it is the only one in the list.
struct RejectCase {
    M3UEntry entry;
    bool picked;
};

TEST(RecentContentPicker, FilmTestsTable)
{
    // The name and group of these two would pass. The first must fail through its section alone,
    // the second through its season and episode numbers while still in the movies section.
    M3UEntry episodeBySection = recentFilm("La Casa 2020");
    episodeBySection.section = ContentSection::series;
    M3UEntry numbered = recentFilm("Piloto 2021");
    numbered.season = 1;
    numbered.episode = 2;
    const RejectCase cases[] = {
        {recentFilm("Matrix (1999)"), true},
        {recentFilm("Boca vs. River"), false},
        {recentFilm("Canal Uno HD  "), false},
        {recentFilm("Canal | Dos"), false},
        {recentFilm("Cartoons 24/7"), false},
        {recentFilm("Serie s02e05"), false},
        {episodeBySection, false},
        {numbered, false},
        {recentFilm("Capitulo final"), false}, // "cap[ií]tulo" takes both spellings
        {recentFilm("Final de la NBA"), false},
        {recentFilm("Tardes XXX"), false},
        {recentFilm("Drama", "Deportes"), false},
        {recentFilm("Drama", "Canal XXX"), false},
        {recentFilm("Cine de Oro", "Clasicos"), true},
    };
    // Each entry is filtered in a list of its own, so neither the duplicate check nor the limit of
    // twenty can decide the result.
    for (const RejectCase &c : cases)
        EXPECT_EQ(RecentContentPicker::filterRecentMovies({c.entry}, {}).size(), c.picked ? 1 : 0)
            << c.entry.name.toStdString();
}

TEST(RecentContentPicker, FilterRecentMoviesStopsAtTwentyDistinctTitles)
{
    M3UEntryList entries;
    entries << recentFilm("Película Uno") << recentFilm("pelicula uno") << recentFilm("Rechazada", "Deportes");
    // The suffix keeps all 1000 titles distinct: i = 0 gives "Titulo A", i = 26 gives "Titulo Ax",
    // i = 52 gives "Titulo Axx".
    for (int i = 0; i < 1000; ++i)
        entries << recentFilm(qPrintable(QStringLiteral("Titulo %1").arg(QChar(u'A' + i % 26)) + QString(i / 26, u'x')));
    int asked = 0;
    const M3UEntryList picked = RecentContentPicker::filterRecentMovies(entries, [&](const M3UEntry &) {
        ++asked;
        return true;
    });
    ASSERT_EQ(picked.size(), 20);
    EXPECT_EQ(picked[0].name, q("Película Uno"));
    EXPECT_EQ(picked[1].name, q("Titulo A"));
    // The first three entries yield one film, since the second repeats its title apart from accent
    // and case and the third is in a rejected group. Nineteen more titles fill the list, so 3 + 19
    // = 22 calls: the predicate is asked even about the duplicate and the rejected entry.
    EXPECT_EQ(asked, 22); // nothing after the 20th taken entry is looked at
}

TEST(RecentContentPicker, ByYearNewestFirstThenPlaylistPosition)
{
    const M3UEntryList entries{recentFilm("Vieja", "Cine", 1990, 0), recentFilm("Nueva B", "Cine", 2024, 5),
                               recentFilm("Nueva A", "Cine", 2024, 2), recentFilm("Sin año", "Cine", std::nullopt, 1),
                               recentFilm("nueva a", "Cine", 2024, 9), recentFilm("Partido vs Rival", "Cine", 2025, 3)};
    // The numbers are places in the list, not the entries' `index` fields. The three films of 2024
    // come in playlist order 2, 5, 9, which are places 2, 1 and 4; the film without a year is
    // last. "nueva a" stays here, but the next call, which returns entries, drops it as a repeat
    // of "Nueva A".
    EXPECT_EQ(RecentContentPicker::recentMovieIndicesByYear(entries, {}), (QList<int>{2, 1, 4, 0, 3}));
    EXPECT_EQ(names(RecentContentPicker::recentMoviesByYearOrd(entries)),
              (QStringList{q("Nueva A"), q("Nueva B"), q("Vieja"), q("Sin año")}));
    EXPECT_EQ(RecentContentPicker::recentMovieIndicesByYear(entries, [](const M3UEntry &e) { return e.index != 2; }),
              (QList<int>{1, 4, 0, 3}));
}

// The year is stored on the single episode, not on the series.
SeriesGroup recentSeries(const char *title, const char *group, int order, std::optional<int> year = std::nullopt)
{
    SeriesGroup one;
    one.title = q(title);
    one.group = q(group);
    one.order = order;
    M3UEntry episode = recentFilm(qPrintable(q(title) + q(" S01E01")), group, year);
    episode.section = ContentSection::series;
    one.seasons.insert(1, {episode});
    return one;
}

QStringList titles(const QList<SeriesGroup> &list)
{
    QStringList out;
    for (const SeriesGroup &one : list)
        out << one.title;
    return out;
}

TEST(RecentContentPicker, RecentSeriesPutsFreshSeriesFirst)
{
    ScopedManualClock clock;
    clock->setWallTime(QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::LocalTime));
    const QList<SeriesGroup> list{recentSeries("Antigua", "A", 1, 2023), recentSeries("Vieja", "B", 1, 2019),
                                  recentSeries("Nueva", "A", 2, 2024), recentSeries("Otra", "B", 2, 2012),
                                  recentSeries("Telenovela", "Novelas", 1, 2025), recentSeries("Liga vs Copa", "C", 1, 2025),
                                  recentSeries("Hot XXX", "D", 1, 2025)};
    // The turns visit Antigua, Vieja, Nueva, Otra; ranking then moves 2024 and 2023 to the front.
    // The three series of 2025 are newer still, yet none is returned.
    EXPECT_EQ(titles(RecentContentPicker::recentSeries(list)),
              (QStringList{q("Nueva"), q("Antigua"), q("Vieja"), q("Otra")}));
    EXPECT_EQ(titles(RecentContentPicker::recentSeries(list, [](const SeriesGroup &s) { return s.group != q("A"); })),
              (QStringList{q("Vieja"), q("Otra")}));
    // The stale group is still offered to the per-group preselection.
    EXPECT_TRUE(titles(RecentContentPicker::preselectSeriesByGroup(list)).contains(q("Telenovela")));
}

TEST(RecentContentPicker, InterleavingStopsAfterSixtyPicked)
{
    ScopedManualClock clock; // 2026
    QList<SeriesGroup> three;
    // The first twenty of each group are from 2000; the last ten from this year, which
    // the ranking would put first if the interleaving went on past 60 picks.
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < 30; ++i)
            three << recentSeries(qPrintable(QStringLiteral("S%1-%2").arg(g).arg(i)), qPrintable(QString::number(g)), i + 1,
                            i < 20 ? 2000 : 2026);
    // Passes 0..19 pick 60 (none of this year); the first 20 of them, in pick order, are kept.
    QStringList expected;
    // Both loops check the size, because twenty is not a multiple of three: passes 0 to 5 give 18
    // titles and pass 6 adds only S0-6 and S1-6.
    for (int pass = 0; expected.size() < 20; ++pass)
        for (int g = 0; g < 3 && expected.size() < 20; ++g)
            expected << QStringLiteral("S%1-%2").arg(g).arg(pass);
    EXPECT_EQ(titles(RecentContentPicker::recentSeries(three)), expected);
    // With 61 groups of one series each, the limit of 60 falls inside the first pass instead of at
    // the end of one.
    QList<SeriesGroup> many;
    for (int g = 0; g < 61; ++g)
        many << recentSeries(qPrintable(QStringLiteral("T%1").arg(g)), qPrintable(QString::number(g)), 1);
    const QList<SeriesGroup> picked = RecentContentPicker::recentSeries(many);
    EXPECT_EQ(picked.first().title, q("T0"));
    EXPECT_EQ(picked.size(), 20);
}

TEST(RecentContentPicker, PreselectKeepsThreeLowestOrdersPerGroup)
{
    // The input is out of order on purpose: orders 1, 2 and 3 are kept and sorted, 4 and 5 are
    // cut. F has order 1 too, but its group is rejected.
    const QList<SeriesGroup> list{recentSeries("E", "G", 5), recentSeries("B", "G", 2), recentSeries("D", "G", 4), recentSeries("A", "G", 1),
                                  recentSeries("C", "G", 3), recentSeries("F", "Deportes", 1)};
    EXPECT_EQ(titles(RecentContentPicker::preselectSeriesByGroup(list)), (QStringList{q("A"), q("B"), q("C")}));
}

} // namespace
