// The home rails: where the picks run, the input caps, the live and radio selections,
// the reuse of earlier rails, the newest episode and the section preloading.
#include "home_test_support.h"

#include "support/qt_printing.h"

#include <QCoreApplication>

#include <map>

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

// Builds a bare entry: index, year, season and episode keep their defaults, so a test that depends
// on one of them sets it afterwards. The section defaults to live, and the radio stations in these
// tests keep that value too; what makes them radio is the list they are passed in.
M3UEntry entry(const QString &group, const QString &name, const QString &url,
               ContentSection section = ContentSection::live)
{
    M3UEntry e;
    e.group = group;
    e.name = name;
    e.url = url;
    e.section = section;
    return e;
}

// Makes films with distinct names and addresses, so none can be dropped as a repeat of another.
// With newestFrom left at -1 they all share one year; films(3'000, 2'500) gives 2025 to numbers
// 2500 to 2999 and 2001 to the others.
M3UEntryList films(int count, int newestFrom = -1)
{
    M3UEntryList list;
    for (int i = 0; i < count; ++i) {
        M3UEntry film = entry(QStringLiteral("ESTRENOS"), QStringLiteral("Film %1").arg(i),
                              QStringLiteral("http://srv/movie/%1.mkv").arg(i), ContentSection::movies);
        // The test for newestFrom >= 0 matters because i >= -1 holds for every film: without it
        // the default would make the whole list new instead of old.
        film.year = newestFrom >= 0 && i >= newestFrom ? 2025 : 2001;
        film.index = i;
        list << film;
    }
    return list;
}

// Turns a rail into names that can be compared in order. An item without an entry, such as a
// series, gives its own label instead.
QStringList labels(const QList<HomeRailItem> &items)
{
    QStringList names;
    for (const HomeRailItem &item : items)
        names << (item.entry ? item.entry->name : item.label());
    return names;
}

// Takes the films first because most callers need only them, while the aggregate is filled in the
// order live, films, radio, series. The series map is empty but not null, so the builder gets a
// valid pointer even when no series exist.
PlaylistIndex indexOf(M3UEntryList movies, M3UEntryList live = {}, M3UEntryList radio = {})
{
    return PlaylistIndex{std::move(live), std::move(movies), std::move(radio), {}, std::make_shared<const SeriesMap>()};
}

// Runs the asynchronous rail build to its end and records on which thread each pick ran and how
// often the result callback came. The picks are wrapped, not replaced: each wrapper notes its
// thread and then calls the builder's real selection, so the rails under test are the real ones.
class RailTest : public HomeTest {
protected:
    // Builds the rails with recording picks; the callback's calls are counted.
    QList<HomeRailSection> build(PlaylistIndex index, std::optional<QList<HomeRailItem>> earlierFilms = std::nullopt,
                                 std::optional<QList<HomeRailItem>> earlierSeries = std::nullopt,
                                 HomeRailBuilder::Context context = {})
    {
        // The recorder is captured as a shared pointer copied from the field, so a pick on a
        // worker thread holds its own reference and never reads the fixture. The thread is taken
        // inside the pick, which is what tells a worker run from one on the main thread.
        context.pickFilms = [threads = filmThreads](const M3UEntryList &entries) {
            threads->record(QThread::currentThread());
            return HomeRailBuilder::_buildRecentMovies(entries);
        };
        context.pickSeries = [threads = seriesThreads](const QList<SeriesGroup> &groups) {
            threads->record(QThread::currentThread());
            return HomeRailBuilder::_buildRecentSeries(groups);
        };
        // An earlier rail given as a value, even an empty one, counts as already built; only
        // std::nullopt asks for a fresh pick.
        return drive(HomeRailBuilder::buildFromIndexAsync(std::move(index), std::move(earlierFilms), std::move(earlierSeries),
                                                          [this](const auto &, const auto &) { ++callbacks; },
                                                          std::move(context)));
    }

    std::shared_ptr<ThreadRecorder> filmThreads = std::make_shared<ThreadRecorder>(); // the threads a pick ran on
    std::shared_ptr<ThreadRecorder> seriesThreads = std::make_shared<ThreadRecorder>();
    // Counts across every build of one test and is not reset between them, so an expected value is
    // the total for the test.
    int callbacks = 0;
};

} // namespace

TEST_F(RailTest, FilmPicksMoveToAWorkerAbove400AndSee2500FilmsAtMost)
{
    // The two sizes sit on either side of the limit: 400 films are still picked on the
    // application's thread, 401 go to a worker.
    const struct {
        int films;
        bool inWorker;
    } cases[] = {{400, false}, {401, true}};
    for (const auto &c : cases) {
        // The recorder outlives each build; without clearing it the second case would find two
        // records and fail the check for exactly one pick.
        filmThreads->clear();
        const QList<HomeRailSection> sections = build(indexOf(films(c.films)));
        ASSERT_EQ(filmThreads->all().size(), 1) << c.films;
        EXPECT_EQ(filmThreads->all()[0] != QCoreApplication::instance()->thread(), c.inWorker) << c.films;
        ASSERT_FALSE(sections.isEmpty());
        EXPECT_EQ(sections[0].kind, HomeRailItemKind::movie);
        EXPECT_EQ(sections[0].items.size(), 20);
    }
    // 3,000 films whose newest 500 come last: only the first 2,500 are seen.
    const QList<HomeRailSection> capped = build(indexOf(films(3'000, 2'500)));
    // Skips the five characters of "Film " to get the number, so "Film 2499" gives 2499. The films
    // from 2500 on are the newest, so a pick that saw them would favour them and break this bound.
    for (const QString &name : labels(capped[0].items))
        EXPECT_LT(name.mid(5).toInt(), 2'500) << name.toStdString();
    // One call for each build that picked afresh: two from the cases and one from the capped list.
    EXPECT_EQ(callbacks, 3);
}

TEST_F(RailTest, TheLiveRailOpensWithOneSportOneNewsAndOneShowChannel)
{
    // Each entry tests one rule. "Late Night Show" would fit the show place and comes before
    // "Comedy Central", but its group removes it first. "Canal Uno copia" has a new name and an
    // old address, so repeats are told by address. After the three opening places the remaining
    // channels follow in list order.
    const M3UEntryList live{
            entry(QStringLiteral("General"), QStringLiteral("Canal Uno"), QStringLiteral("http://l/1")),
            entry(QStringLiteral("Info"), QStringLiteral("CNN Noticias"), QStringLiteral("http://l/2")),
            entry(QStringLiteral("XXX Adultos"), QStringLiteral("Late Night Show"), QStringLiteral("http://l/3")),
            entry(QStringLiteral("Deportes"), QStringLiteral("ESPN"), QStringLiteral("http://l/4")),
            entry(QStringLiteral("General"), QStringLiteral("Comedy Central"), QStringLiteral("http://l/5")),
            entry(QStringLiteral("General"), QStringLiteral("Canal Uno copia"), QStringLiteral("http://l/1")),
            entry(QStringLiteral("General"), QStringLiteral("Canal Dos"), QStringLiteral("http://l/6")),
    };
    EXPECT_EQ(labels(HomeRailBuilder::_buildEventChannels(live)),
              (QStringList{"ESPN", "CNN Noticias", "Comedy Central", "Canal Uno", "Canal Dos"}))
            << "sport first although news comes earlier; the adult group and the repeated address are left out";

    // A name with both sport and news words fills the sport place; news goes to the next.
    const M3UEntryList both{
            entry(QStringLiteral("Info"), QStringLiteral("Sport News 24"), QStringLiteral("http://l/a")),
            entry(QStringLiteral("Info"), QStringLiteral("BBC World"), QStringLiteral("http://l/b")),
            entry(QStringLiteral("Info"), QStringLiteral("Talk Show"), QStringLiteral("http://l/c")),
    };
    EXPECT_EQ(labels(HomeRailBuilder::_buildEventChannels(both)), (QStringList{"Sport News 24", "BBC World", "Talk Show"}));

    // Forty channels with distinct addresses in an ordinary group, so nothing but the cap can
    // shorten the rail to 21.
    M3UEntryList many;
    for (int i = 0; i < 40; ++i)
        many << entry(QStringLiteral("General"), QStringLiteral("C%1").arg(i), QStringLiteral("http://l/%1").arg(i));
    EXPECT_EQ(HomeRailBuilder::_buildEventChannels(many).size(), 21);
}

TEST_F(RailTest, TheRadioRailOpensWithTheUsersStationsWithoutTheAdultTest)
{
    M3UEntryList radio{
            entry(QStringLiteral("Radio Pop"), QStringLiteral("Hits FM"), QStringLiteral("http://r/1")),
            entry(QStringLiteral("XXX Radio"), QStringLiteral("Nocturna"), QStringLiteral("http://r/2")),
            entry(QStringLiteral("Radio"), QStringLiteral("Jazz Club"), QStringLiteral("http://r/3")),
            entry(QStringLiteral("Radio"), QStringLiteral("Rock 101"), QStringLiteral("http://r/4")),
            entry(QStringLiteral("Radio"), QStringLiteral("Salsa Brava"), QStringLiteral("http://r/5")),
            entry(QStringLiteral("Radio"), QStringLiteral("Charla"), QStringLiteral("http://r/6")),
    };
    EXPECT_EQ(labels(HomeRailBuilder::_buildRadioSuggestions(radio, {QStringLiteral("http://r/2")},
                                                             {QStringLiteral("http://r/6"), QStringLiteral("http://r/2")})),
              (QStringList{"Nocturna", "Charla", "Rock 101", "Hits FM", "Jazz Club", "Salsa Brava"}))
            << "history, the user's list, one per genre in genre order, then the rest";

    // 30 stations in the history, 25 of them in the list: the first 21 found, nothing else.
    M3UEntryList stations;
    // Numbers 5, 11, 17, 23 and 29 are in the history but have no station, so the builder must
    // pass over addresses it can't find without using up a place for them.
    QStringList history;
    for (int i = 0; i < 30; ++i) {
        history << QStringLiteral("http://r/h%1").arg(i);
        if (i % 6 != 5)
            stations << entry(QStringLiteral("Radio Rock"), QStringLiteral("H%1").arg(i), QStringLiteral("http://r/h%1").arg(i));
    }
    // Fits the rock genre but is not in the history; it would show up if the genre step or the
    // remainder still added stations to a full rail.
    stations << entry(QStringLiteral("Radio Rock"), QStringLiteral("Other"), QStringLiteral("http://r/other"));
    const QList<HomeRailItem> rail = HomeRailBuilder::_buildRadioSuggestions(stations, history, {});
    QStringList expected;
    // Counts found stations, not history positions: the four gaps at 5, 11, 17 and 23 push the
    // 21st name to "H24".
    for (int i = 0; expected.size() < 21; ++i)
        if (i % 6 != 5)
            expected << QStringLiteral("H%1").arg(i);
    EXPECT_EQ(labels(rail), expected);
}

TEST_F(RailTest, EarlierRailsAreReusedAndTheNewestEpisodeIsTheFirstOfTheHighestSeason)
{
    // The earlier rail holds a single film while the index has 500, so a fresh pick would be seen
    // at once: it would give 20 items and leave a record in the recorder.
    const QList<HomeRailItem> earlierFilms{HomeRailItem{HomeRailItemKind::movie, films(1)[0], std::nullopt, std::nullopt}};
    const QList<HomeRailSection> sections = build(indexOf(films(500)), earlierFilms, QList<HomeRailItem>{});
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(filmThreads->all().isEmpty());
    EXPECT_TRUE(seriesThreads->all().isEmpty());
    ASSERT_EQ(sections.size(), 1) << "the empty series rail is left out";
    EXPECT_EQ(labels(sections[0].items), QStringList{"Film 0"});

    SeriesGroup group;
    group.title = QStringLiteral("Dark");
    // The seasons go in out of order, and 10 against 2 tells a comparison by number from one by
    // text, where "2" would come last. The expected address ends in 10/1: the first episode of
    // season 10, not its third.
    for (int season : {2, 10, 1}) {
        M3UEntryList episodes;
        for (int e = 1; e <= 3; ++e) {
            M3UEntry episode = entry(QStringLiteral("SERIES"), QStringLiteral("Dark S%1E%2").arg(season).arg(e),
                                     QStringLiteral("http://s/%1/%2").arg(season).arg(e), ContentSection::series);
            episode.season = season;
            episode.episode = e;
            episodes << episode;
        }
        group.seasons.insert(season, episodes);
    }
    EXPECT_EQ(HomeRailBuilder::latestEpisode(group)->url, QStringLiteral("http://s/10/1"));
    // A group without seasons gives no episode, so callers have to test the result before using
    // it.
    EXPECT_FALSE(HomeRailBuilder::latestEpisode(SeriesGroup{}));
    const HomeRailItem item{HomeRailItemKind::series, std::nullopt, group, std::nullopt};
    EXPECT_EQ(item.playbackEntry()->url, QStringLiteral("http://s/10/1"));
    // Playback and metadata use different entries for a series: playback gets the episode, while
    // the metadata lookup gets the series title without the "S10E1" part. Its index of -1 matches
    // no position in a list.
    EXPECT_EQ(item.metadataEntry()->name, QStringLiteral("Dark"));
    EXPECT_EQ(item.metadataEntry()->index, -1);
}

TEST_F(RailTest, LiveAndRadioRailsAreKeptWhileTheirListsAndTheUsersStationsStay)
{
    const M3UEntryList live{entry(QStringLiteral("Deportes"), QStringLiteral("ESPN"), QStringLiteral("http://l/1")),
                            entry(QStringLiteral("Info"), QStringLiteral("BBC"), QStringLiteral("http://l/2"))};
    const M3UEntryList radio{entry(QStringLiteral("Radio"), QStringLiteral("Rock 101"), QStringLiteral("http://r/1")),
                             entry(QStringLiteral("Radio"), QStringLiteral("Charla"), QStringLiteral("http://r/2"))};
    HomeRailBuilder::Context context;
    // The context is copied into each build, but this pointer is shared, so the rails one build
    // stores are seen by the next and can be overwritten by the test in between.
    context.entryRails = std::make_shared<HomeRailBuilder::EntryRails>();
    // Looks rails up by kind rather than position. A rail that was left out reads as an empty
    // list, so the comparison fails with a clear message.
    auto railsOf = [](const QList<HomeRailSection> &sections) {
        std::map<HomeRailItemKind, QStringList> out;
        for (const HomeRailSection &section : sections)
            out[section.kind] = labels(section.items);
        return out;
    };
    // Passed for films and series alike: being present but empty, it stops both picks and leaves
    // only the live and radio rails in the result.
    const QList<HomeRailItem> earlier;
    auto rails = railsOf(build(indexOf({}, live, radio), earlier, earlier, context));
    EXPECT_EQ(rails[HomeRailItemKind::live], (QStringList{"ESPN", "BBC"}));
    EXPECT_EQ(rails[HomeRailItemKind::radio], (QStringList{"Rock 101", "Charla"}));

    // Marks the kept rails: a build that uses them shows the marks.
    const HomeRailItem mark{HomeRailItemKind::live, entry({}, QStringLiteral("kept"), QStringLiteral("http://k")),
                            std::nullopt, std::nullopt};
    context.entryRails->liveItems = {mark};
    context.entryRails->radioItems = {mark};
    rails = railsOf(build(indexOf({}, live, radio), earlier, earlier, context));
    EXPECT_EQ(rails[HomeRailItemKind::live], QStringList{"kept"}) << "same lists, same stations: nothing rebuilt";
    EXPECT_EQ(rails[HomeRailItemKind::radio], QStringList{"kept"});

    // The cases build on each other. The first changes only the history; the second keeps that
    // history and passes a new copy of the live list with equal contents. In both, the two rails
    // are rebuilt together, even the one whose own input stayed the same.
    const struct {
        const char *change;
        M3UEntryList live;
        QStringList history;
        QStringList liveRail;
        QStringList radioRail;
    } cases[] = {
            {"a station played", live, {QStringLiteral("http://r/2")}, {"ESPN", "BBC"}, {"Charla", "Rock 101"}},
            {"the same lists loaded anew", M3UEntryList(live.begin(), live.end()), {QStringLiteral("http://r/2")},
             {"ESPN", "BBC"}, {"Charla", "Rock 101"}},
    };
    for (const auto &c : cases) {
        // Marked again before every case, because a rail that was wrongly kept can be recognised
        // only by the mark.
        context.entryRails->liveItems = {mark};
        context.entryRails->radioItems = {mark};
        context.history = c.history;
        rails = railsOf(build(indexOf({}, c.live, radio), earlier, earlier, context));
        EXPECT_EQ(rails[HomeRailItemKind::live], c.liveRail) << c.change;
        EXPECT_EQ(rails[HomeRailItemKind::radio], c.radioRail) << c.change;
    }
}

TEST_F(RailTest, SectionsArePreloadedOncePerIndexTheSeriesTwoSecondsAfterTheRadio)
{
    // One entry for each of the four sections, so each readiness check below has something to
    // load.
    const QString body = filmLine(1, 2024) + episodeLine(QStringLiteral("Dark"), 1, 1)
                         + m3uLine(QStringLiteral("RADIO Rock"), QStringLiteral("Rock FM"), QStringLiteral("http://r/1.mp3"))
                         + m3uLine(QStringLiteral("Noticias"), QStringLiteral("Canal 1"), QStringLiteral("http://l/1.ts"));
    loadPlaylist(body, {});
    drive(HomeRailBuilder::preloadLiveFirst(index.get()));
    EXPECT_TRUE(index->isSectionReady(ContentSection::live));
    EXPECT_FALSE(index->isSectionReady(ContentSection::movies));

    // Held as a future instead of being driven to its end, so the test can look at the state
    // between the radio and the series.
    auto preload = HomeRailBuilder::preloadRemainingSections(index.get());
    ASSERT_TRUE(runUntil([&] { return index->isSectionReady(ContentSection::radio); }, 0));
    EXPECT_TRUE(index->isSectionReady(ContentSection::movies));
    // The series wait two seconds after the radio (virtual time moves only here).
    const qint64 radioReady = clock->monotonicMs();
    // Stops as soon as the series start loading, or are ready if that happens at once, so the
    // clock difference measures the wait alone and must be exactly 2,000 ms.
    ASSERT_TRUE(runUntil([&] { return index->isSectionLoading(ContentSection::series) || index->isSectionReady(ContentSection::series); }, 2'000));
    EXPECT_EQ(clock->monotonicMs() - radioReady, 2'000);
    ASSERT_TRUE(runUntil([&] { return preload.isReady(); }));
    EXPECT_TRUE(index->isSectionReady(ContentSection::series));

    // A second call does nothing: the sections dropped meanwhile stay unloaded.
    loadPlaylist(filmLine(2, 2025) + body, {});
    // Loading another playlist into the same index drops its sections but leaves the preloaded
    // flag set, so this call finishes without loading the films.
    drive(HomeRailBuilder::preloadRemainingSections(index.get()));
    EXPECT_FALSE(index->isSectionReady(ContentSection::movies)) << "preloaded once for this index";

    // A list switch and a cleared cache each clear the flag.
    for (int round = 0; round < 2; ++round) {
        if (round == 0)
            index->resetForPlaylistSwitch();
        else
            drive(index->clearIndexCache());
        // Loaded again in each round, since both ways of clearing the flag come before a new
        // playlist is read.
        loadPlaylist(body, {});
        auto again = HomeRailBuilder::preloadRemainingSections(index.get());
        ASSERT_TRUE(runUntil([&] { return index->isSectionReady(ContentSection::movies); }, 0)) << round;
        // The allowance of two virtual seconds covers the wait before the series; the films above
        // had to be ready with none.
        ASSERT_TRUE(runUntil([&] { return again.isReady(); }, 2'000)) << round;
        EXPECT_TRUE(index->isSectionReady(ContentSection::series)) << round;
    }
}

} // namespace tesk::testing
