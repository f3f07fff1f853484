// The catalogue search on its own: ranks, passes and partial results, the early stop
// of a section, cancellation, the scans running off the UI thread, and the result
// sections the screen builds.
#include "playlist/index/series_grouping.h"
#include "screens/search/catalog_search.h"
#include "support/qt_printing.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace tesk::testing {
namespace {

// The address comes from a hash of name and group together, so the same name in two groups gets
// two addresses, while repeating both gives the same one. The section takes no part in it. The
// split-series test relies on this to tell its two first episodes apart.
M3UEntry entry(const QString &name, ContentSection section, const QString &group = QStringLiteral("Grupo"))
{
    M3UEntry e;
    e.name = name;
    e.section = section;
    e.group = group;
    e.url = QStringLiteral("http://127.0.0.1:9/") + QString::number(qHash(name + group)) + QStringLiteral(".ts");
    return e;
}

// The series map is held through a pointer to a const map, so a test that wants series builds its
// own SeriesMap and swaps in a new pointer. Starting from an empty map rather than a null pointer
// gives the series pass something to read in tests without series.
PlaylistIndex emptyIndex()
{
    PlaylistIndex index;
    index.seriesMap = std::make_shared<const SeriesMap>();
    return index;
}

// Gives the series one episode per listed season, numbered 1, so the seasons {5, 2} of "Mar
// Adentro" hold "Mar Adentro S5E01" and "Mar Adentro S2E01". The season number is not padded,
// which the names expected below depend on.
SeriesGroup seriesOf(const QString &title, const QString &group, QList<int> seasons)
{
    SeriesGroup series;
    series.title = title;
    series.group = group;
    for (int season : seasons) {
        M3UEntry episode = entry(QStringLiteral("%1 S%2E01").arg(title).arg(season), ContentSection::series, group);
        episode.seriesTitle = title;
        episode.season = season;
        episode.episode = 1;
        // The assignment replaces what the season held, so a season listed twice still ends with
        // one episode.
        series.seasons[season] = {episode};
    }
    return series;
}

// Runs a search over `index` with a loader that hands it back, recording the partial
// results.
struct SearchRun {
    M3UEntryList result;
    QList<QPair<int, int>> partials; // passes done, total
    QList<M3UEntryList> partialLists;
    // Sections in the order the loader was asked for them, which shows both the order of the
    // passes and that a blank query asks for none.
    QList<ContentSection> loaded;
};

// waitFor holds this frame until the search has finished, which is what lets the callbacks write
// into the local run by reference. The default cancelled test answers false, so a plain call runs
// through to its end.
SearchRun search(const PlaylistIndex &index, const QString &query, SearchOptions options = {},
           std::function<bool()> cancelled = [] { return false; })
{
    SearchRun run;
    // The loader notes the section it is asked for but hands back the whole index whichever it is.
    // A coroutine lambda reaches its captures through the lambda object, so the loader is a named
    // local that lives until the search is over.
    SearchSectionLoader loader = [&run, index](ContentSection section) -> QCoro::Task<PlaylistIndex> {
        run.loaded << section;
        co_return index;
    };
    run.result = tesk::testing::waitFor(CatalogSearch::filterIndexEntries(
            index, query, loader, std::move(cancelled),
            [&run](const M3UEntryList &ordered, int done, int total) {
                run.partials << qMakePair(done, total);
                run.partialLists << ordered;
            },
            std::move(options)));
    return run;
}

QStringList names(const M3UEntryList &list)
{
    QStringList out;
    for (const M3UEntry &e : list)
        out << e.name;
    return out;
}

// The ranks run from best to worst: 0 for the whole text, 1 for its beginning, 2 for the beginning
// of a later word, 3 for the middle of a word, and -1 for no match. Case is ignored. What stands
// before the match separates 2 from 3: the hyphen of "El-Mariachi" lets a word begin, while the
// digit of "24ma" and the accented letter of "Éma" belong to the word.
TEST(CatalogueSearch, RanksCountTheFirstOccurrenceAndTheUnitBeforeIt)
{
    const QString query = QStringLiteral("ma");
    const QList<QPair<QString, int>> table{
            {QStringLiteral("Ma"), 0},          {QStringLiteral("Matrix"), 1},  {QStringLiteral("The Matrix"), 2},
            {QStringLiteral("El-Mariachi"), 2}, {QStringLiteral("Lamar"), 3},   {QStringLiteral("Xma"), 3},
            {QStringLiteral("Emma"), 3},        {QStringLiteral("24ma"), 3},    {QStringLiteral("Éma"), 3},
            {QStringLiteral("Mamma Mia"), 1},   {QStringLiteral("MA"), 0},      {QStringLiteral("Canal"), -1},
            {QString(), -1},                    {QStringLiteral("Ñoño ma"), 2}, {QStringLiteral("Ñandú Mar"), 2},
    };
    for (const auto &[text, rank] : table)
        EXPECT_EQ(CatalogSearch::rankOf(text, query), rank) << text.toStdString();
    EXPECT_EQ(CatalogSearch::rankOf(QStringLiteral("Éxitos"), QStringLiteral("éx")), 1) << "a query beyond ASCII";
    // Ranking folds case but not accents: "é" in the query finds "É" in the line before and does
    // not find a plain "E" here.
    EXPECT_EQ(CatalogSearch::rankOf(QStringLiteral("Exitos"), QStringLiteral("éx")), -1);
}

TEST(CatalogueSearch, ABlankQueryLoadsNothingAndFindsNothing)
{
    PlaylistIndex index = emptyIndex();
    // A matching index is not needed, but a filled one is: the empty result then comes from the
    // blank query and not from having nothing to search.
    index.movies = {entry(QStringLiteral("Matrix"), ContentSection::movies)};
    const SearchRun run = search(index, QStringLiteral("   "));
    EXPECT_TRUE(run.result.isEmpty());
    EXPECT_TRUE(run.loaded.isEmpty());
    EXPECT_TRUE(run.partials.isEmpty());
}

TEST(CatalogueSearch, PassesRunInOrderRankTheirTiersAndReportEachPass)
{
    PlaylistIndex index = emptyIndex();
    for (const QString &name : {QStringLiteral("Lamar"), QStringLiteral("The Matrix"), QStringLiteral("Ma"),
                                QStringLiteral("Matrix"), QStringLiteral("Canal")})
        index.movies << entry(name, ContentSection::movies);
    // Two films that are one title; a channel of the same title is another result.
    index.movies << entry(QStringLiteral("El Niño (2019)"), ContentSection::movies)
                 << entry(QStringLiteral("El Nino 2019"), ContentSection::movies);
    index.live << entry(QStringLiteral("Canal Uno"), ContentSection::live, QStringLiteral("Zona Kiosko"))
               << entry(QStringLiteral("El Niño (2019)"), ContentSection::live, QStringLiteral("Cine"));
    index.radio << entry(QStringLiteral("Radio Maravilla"), ContentSection::radio);
    index.channels247 << entry(QStringLiteral("24/7 Mañanas"), ContentSection::channels247);
    SeriesMap series;
    // Season 5 is listed before season 2, so a representative taken in listing order would read
    // S5E01 instead of the expected S2E01.
    series.insert(QStringLiteral("mar adentro"), seriesOf(QStringLiteral("Mar Adentro"), QStringLiteral("Drama"), {5, 2}));
    index.seriesMap = std::make_shared<const SeriesMap>(series);

    // The spaces and capitals check that the query is trimmed and matched without regard to case.
    const SearchRun run = search(index, QStringLiteral(" MA "));
    EXPECT_EQ(run.loaded, (QList<ContentSection>{ContentSection::movies, ContentSection::series, ContentSection::live,
                                                 ContentSection::channels247, ContentSection::radio}));
    // The live pass matches nothing for "ma" and still reports, so the count of finished passes
    // climbs to 5 without a gap.
    EXPECT_EQ(run.partials, (QList<QPair<int, int>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    // Ranks order the entries within a pass, and the passes are then joined in turn. The films
    // come out as ranks 0, 1, 2, 3 whatever their playlist order, yet "Lamar" with rank 3 still
    // stands ahead of "Mar Adentro" with rank 1 in the final list.
    EXPECT_EQ(names(run.partialLists.first()),
              (QStringList{QStringLiteral("Ma"), QStringLiteral("Matrix"), QStringLiteral("The Matrix"),
                           QStringLiteral("Lamar")}));
    // Films, series (by the first episode of the lowest season), round-the-clock, radio.
    EXPECT_EQ(names(run.result),
              (QStringList{QStringLiteral("Ma"), QStringLiteral("Matrix"), QStringLiteral("The Matrix"),
                           QStringLiteral("Lamar"), QStringLiteral("Mar Adentro S2E01"),
                           QStringLiteral("24/7 Mañanas"), QStringLiteral("Radio Maravilla")}));

    // A live channel matched by its group only ranks 3; a film in such a group does not match.
    index.movies << entry(QStringLiteral("Pelicula Sin Nombre"), ContentSection::movies, QStringLiteral("Kiosko Cine"));
    EXPECT_EQ(names(search(index, QStringLiteral("kiosko")).result), QStringList{QStringLiteral("Canal Uno")});
    // Both film spellings contain "el ni", so without the merging by title there would be three
    // results. The film kept is the one that comes first in the playlist.
    EXPECT_EQ(names(search(index, QStringLiteral("el ni")).result),
              (QStringList{QStringLiteral("El Niño (2019)"), QStringLiteral("El Niño (2019)")}))
            << "one film of the two, and the channel";
}

TEST(CatalogueSearch, AFilmPassStopsAtSixtyFourStrongMatchesAndTheLaterPassesStillRun)
{
    PlaylistIndex index = emptyIndex();
    QList<int> prefixAt;
    for (int i = 0; i < 10'000; ++i) {
        // Matches fall at 5, 142, 279 and so on, 137 apart. The cap of 70 is reached at 5 + 69 *
        // 137 = 9458, inside the 10,000 films, and leaves six matches beyond the 64 that end the
        // read.
        const bool prefix = i % 137 == 5 && prefixAt.size() < 70;
        if (prefix)
            prefixAt << i;
        index.movies << entry(prefix ? QStringLiteral("Matador %1").arg(i) : QStringLiteral("Pelicula %1").arg(i),
                              ContentSection::movies);
    }
    ASSERT_EQ(prefixAt.size(), 70);
    index.live << entry(QStringLiteral("Mañanera"), ContentSection::live);
    // The scan hook can be called from a worker thread, so the map it fills is guarded.
    QMutex mutex;
    QHash<ContentSection, qsizetype> read;
    SearchOptions options;
    options.onScanned = [&](ContentSection section, qsizetype count) {
        QMutexLocker lock(&mutex);
        read.insert(section, count);
    };
    const SearchRun run = search(index, QStringLiteral("mata"), options);
    // The 64th match is at 5 + 63 * 137 = 8636, so 8637 films are read: the count includes the
    // match itself.
    EXPECT_EQ(read.value(ContentSection::movies), prefixAt[63] + 1) << "the read stops at the 64th";
    EXPECT_EQ(run.partials.size(), 5) << "four more passes after the films";
    EXPECT_EQ(run.result.size(), 64);
    // No film matches "mañ", so the film pass has no strong matches to stop at and the channel
    // comes from a later pass.
    EXPECT_EQ(names(search(index, QStringLiteral("mañ")).result), QStringList{QStringLiteral("Mañanera")});
}

TEST(CatalogueSearch, CancellingDuringAPassReturnsNothingAndReportsNoMore)
{
    PlaylistIndex index = emptyIndex();
    for (int i = 0; i < 6'000; ++i)
        index.movies << entry(QStringLiteral("Matrix %1").arg(i), ContentSection::movies);

    // The test turns true after the films were loaded: the films pass ends the run.
    int asked = 0;
    // The counter says false when first asked and true from then on. With 6,000 films that match
    // "trix", an empty result has to come from the cancellation.
    const SearchRun byTest = search(index, QStringLiteral("trix"), {}, [&asked] { return ++asked >= 2; });
    EXPECT_TRUE(byTest.result.isEmpty());
    EXPECT_TRUE(byTest.partials.isEmpty());

    // The flag raised while the films load: the scan stops at its first slice.
    auto flag = std::make_shared<std::atomic_bool>(false);
    SearchRun byFlag;
    // Starts at -1 so that the expected 0 proves the hook was called for the films with none read,
    // rather than not called for them.
    qsizetype filmsRead = -1;
    SearchOptions options;
    options.cancelFlag = flag;
    options.onScanned = [&filmsRead](ContentSection section, qsizetype count) {
        if (section == ContentSection::movies)
            filmsRead = count;
    };
    // Raising the flag inside the loader puts it up after the search has begun but before the
    // films are there to scan.
    SearchSectionLoader loader = [flag, index](ContentSection) -> QCoro::Task<PlaylistIndex> {
        flag->store(true);
        co_return index;
    };
    // The cancelled test answers false throughout, which leaves the shared flag as the one thing
    // that can end this run.
    byFlag.result = tesk::testing::waitFor(CatalogSearch::filterIndexEntries(
            index, QStringLiteral("trix"), loader, [] { return false; },
            [&byFlag](const M3UEntryList &, int done, int total) { byFlag.partials << qMakePair(done, total); },
            options));
    EXPECT_TRUE(byFlag.result.isEmpty());
    EXPECT_TRUE(byFlag.partials.isEmpty());
    EXPECT_EQ(filmsRead, 0);
}

// The scan waits, on its own thread, for a zero-length timer of the UI thread: had it
// run on the UI thread, the timer could not fire before the scan ended.
TEST(CatalogueSearch, APassScansInAWorkerWhileTheEventLoopRuns)
{
    PlaylistIndex index = emptyIndex();
    for (int i = 0; i < 3'000; ++i)
        index.movies << entry(QStringLiteral("Film %1").arg(i), ContentSection::movies);
    // These three are written on one thread and read on another, hence the atomics.
    std::atomic_bool timerFired{false};
    std::atomic_bool seenDuringScan{false};
    std::atomic<QThread *> scanThread{nullptr};
    SearchOptions options;
    options.onScanned = [&](ContentSection section, qsizetype) {
        // Later passes call the hook too and would overwrite what the film pass recorded.
        if (section != ContentSection::movies)
            return;
        scanThread = QThread::currentThread();
        QElapsedTimer waited;
        waited.start();
        // The five-second limit turns a scan on the UI thread into a failed expectation instead of
        // a hang.
        while (!timerFired && waited.elapsed() < 5'000)
            QThread::yieldCurrentThread();
        seenDuringScan = timerFired.load();
    };
    // The timer needs a running event loop, which it gets while search() waits for its result, so
    // it cannot have fired before the search began.
    QTimer::singleShot(0, [&timerFired] { timerFired = true; });
    const SearchRun run = search(index, QStringLiteral("film 2999"), options);
    EXPECT_TRUE(seenDuringScan);
    EXPECT_NE(scanThread.load(), QCoreApplication::instance()->thread());
    EXPECT_EQ(names(run.result), QStringList{QStringLiteral("Film 2999")});
}

TEST(CatalogueSearch, SeriesAreFoundByTitleOrGroupAndShownOnceAsTheWholeSeries)
{
    PlaylistIndex index = emptyIndex();
    SeriesMap series;
    series.insert(QStringLiteral("mar adentro"), seriesOf(QStringLiteral("Mar Adentro"), QStringLiteral("Drama"), {1, 2}));
    series.insert(QStringLiteral("casa"), seriesOf(QStringLiteral("Casa"), QStringLiteral("Series Mar"), {3}));
    // This title would rank as a prefix match for "mar", but its empty seasons leave no episode to
    // represent it.
    series.insert(QStringLiteral("vacia"), SeriesGroup{QStringLiteral("Mar Vacío"), QStringLiteral("X"), {}, {}, 1});
    index.seriesMap = std::make_shared<const SeriesMap>(series);
    const SearchRun run = search(index, QStringLiteral("mar"));
    EXPECT_EQ(names(run.result), (QStringList{QStringLiteral("Mar Adentro S1E01"), QStringLiteral("Casa S3E01")}))
            << "the title's match first, the group's in tier 3; a series without episodes is skipped";

    // Two representatives of one series key: one result; it stands for the series with
    // the episode's address.
    M3UEntryList ordered = run.result;
    ordered << run.result.first();
    const SearchResults results = CatalogSearch::buildResults(QStringLiteral("mar"), ordered, series);
    ASSERT_EQ(results.sections.size(), 1);
    EXPECT_EQ(results.sections[0].title, QStringLiteral("Series"));
    ASSERT_EQ(results.sections[0].items.size(), 2);
    const M3UEntry shown = results.sections[0].items[0];
    EXPECT_EQ(shown.name, QStringLiteral("Mar Adentro"));
    EXPECT_EQ(shown.seriesTitle, QStringLiteral("Mar Adentro"));
    EXPECT_EQ(shown.url, run.result.first().url);
    // The item now stands for a series, so it keeps the episode's address but not a playlist
    // position or an id.
    EXPECT_EQ(shown.index, -1);
    EXPECT_TRUE(shown.id.isEmpty());
    EXPECT_EQ(results.total, 2);
}

TEST(CatalogueSearch, BothPartsOfASplitSeriesAreShownEachAsItself)
{
    // The same episode in two provider groups splits "Dark": the larger part keeps the
    // title, the other is "Dark · HBO"; every episode still reads "Dark".
    M3UEntryList entries;
    // The first episodes of the two groups get the same name, title, season and number. The group,
    // and the address derived from it, are what differ.
    const auto episode = [&entries](const QString &group, int number) {
        M3UEntry e = entry(QStringLiteral("Dark S01E0%1").arg(number), ContentSection::series, group);
        e.seriesTitle = QStringLiteral("Dark");
        e.season = 1;
        e.episode = number;
        entries << e;
    };
    episode(QStringLiteral("SERIES NETFLIX"), 1);
    episode(QStringLiteral("SERIES NETFLIX"), 2);
    episode(QStringLiteral("SERIES HBO"), 1);
    PlaylistIndex index = emptyIndex();
    index.seriesMap = std::make_shared<const SeriesMap>(groupSeriesEntries(entries));
    ASSERT_EQ(index.seriesMap->size(), 2);

    const SearchRun run = search(index, QStringLiteral("dark"));
    const SearchResults results = CatalogSearch::buildResults(QStringLiteral("dark"), run.result, *index.seriesMap);
    ASSERT_EQ(results.sections.size(), 1);
    QStringList shown;
    QStringList groups;
    QStringList addresses;
    for (const M3UEntry &item : results.sections[0].items) {
        shown << item.name;
        groups << item.group;
        addresses << item.url;
    }
    // Naming the results by their episodes' series title would give "Dark" twice, as both parts
    // carry it. The shown names have to come from the part of the map each episode belongs to.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Dark"), QStringLiteral("Dark · HBO")}));
    EXPECT_EQ(groups, (QStringList{QStringLiteral("SERIES NETFLIX"), QStringLiteral("SERIES HBO")}));
    EXPECT_EQ(addresses, (QStringList{entries[0].url, entries[2].url})) << "each part's own first episode";
    EXPECT_EQ(results.total, 2);
}

TEST(CatalogueSearch, ResultSectionsKeepTheirOrderAndFortyEntriesEach)
{
    M3UEntryList ordered;
    for (int i = 0; i < 50; ++i)
        ordered << entry(QStringLiteral("Film %1").arg(i), ContentSection::movies);
    ordered << entry(QStringLiteral("Radio Uno"), ContentSection::radio)
            << entry(QStringLiteral("Canal 24"), ContentSection::channels247)
            << entry(QStringLiteral("Canal Vivo"), ContentSection::live);
    // The query "x" occurs in none of these names, so buildResults arranges what it is given
    // without matching it again. Films go in first and come out second: the sections have an order
    // of their own.
    const SearchResults results = CatalogSearch::buildResults(QStringLiteral("x"), ordered, SeriesMap());
    QStringList titles;
    for (const SearchResultSection &section : results.sections)
        titles << section.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Canales"), QStringLiteral("Películas"), QStringLiteral("Radio")}));
    // The round-the-clock channel and the live one share a section.
    EXPECT_EQ(results.sections[0].items.size(), 2);
    EXPECT_EQ(results.sections[1].items.size(), 40);
    // The total counts the entries kept after the cut, 2 + 40 + 1, not the 53 passed in.
    EXPECT_EQ(results.total, 43);
    EXPECT_TRUE(results.isNotEmpty());
    EXPECT_FALSE(CatalogSearch::buildResults(QStringLiteral("x"), {}, SeriesMap()).isNotEmpty());
}

} // namespace
} // namespace tesk::testing
