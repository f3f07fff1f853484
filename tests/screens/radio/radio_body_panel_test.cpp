/*
 * Exercises the radio grid panel end to end and, in the last three tests, the plain filter, colour
 * and scroll functions behind it. A fixture test loads a playlist into the index, mounts a panel
 * over it, waits for the station count and then sends keys or changes parental keywords, the row
 * or the clock. Results are read back from the panel, the user lists, the favourite cache, the
 * snack bar and the fakes that record plays, player closings, warmed logos and filter threads.
 * Timing rules run on the virtual clock, so a test has to advance it itself, while asynchronous
 * loads and writes are awaited with wait(), driveUntil() or pumpUntil(). The panel is given raw
 * pointers to the fixture's services, so it must be gone before one of them is replaced.
 */
#include "screens/radio/radio_filter.h"
#include "radio_test_support.h"

#include "content/history/entry_ids.h"

#include "support/qt_printing.h"

#include <QSignalSpy>

namespace tesk::testing {
namespace {

// Row titles double as group keys: this one selects the stations of all groups, and the empty view
// quotes the same text.
const QString kAll = QStringLiteral("Todas las radios");
const QString kFavorites = QStringLiteral("Favoritos");

// The grid has 7 columns, so 20 stations fill rows 0-6 and 7-13 and leave 14-19 in a last row that
// is one card short. The positions below all follow from that.
TEST_F(RadioScreenTest, ArrowsStopAtTheGridsEdgesAndHandTheFocusToTheListColumn)
{
    loadPlaylist(twentyStations());
    mount(kAll);
    ASSERT_TRUE(driveUntil([&] { return panel->stationCount() == 20; }));
    ASSERT_EQ(panel->view(), QStringLiteral("stations"));
    // Created after the mount, so the count covers only the moves made by the keys below.
    QSignalSpy scrolls(panel.get(), &RadioBodyPanel::scrollRequested);

    // Down twice and Right five times: the last station (19).
    for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
                    Qt::Key_Right})
        EXPECT_TRUE(press(key));
    EXPECT_EQ(panel->focusedIndex(), 19);
    EXPECT_EQ(scrolls.count(), 7) << "every move scrolls";
    // At the last card Right is still consumed, otherwise the shell would act on a key the grid
    // owns.
    EXPECT_TRUE(press(Qt::Key_Right)) << "handled without a move";
    EXPECT_EQ(panel->focusedIndex(), 19);

    // Row 1, column 6 (13): no card below (20 would be past the last).
    press(Qt::Key_Up);
    // Up from 19 lands on 12, and Right then reaches 13, the end of the full middle row.
    press(Qt::Key_Right);
    EXPECT_EQ(panel->focusedIndex(), 13);
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(panel->focusedIndex(), 13);

    // Column 0 of row 1, then Left: the list column.
    for (int i = 0; i < 6; ++i)
        press(Qt::Key_Left);
    EXPECT_EQ(panel->focusedIndex(), 7);
    EXPECT_TRUE(press(Qt::Key_Left));
    EXPECT_EQ(nav->layer(), TvNavLayer::list);
    // Handing over to the list column leaves the panel's own index alone, so coming back to the
    // body resumes on the same card.
    EXPECT_EQ(panel->focusedIndex(), 7);

    // Back in the body: Up from row 1 moves, Up in row 0 hands over again.
    nav->enterBody();
    // From the kept card 7, Right gives 8, and Up gives 8 - 7 = 1.
    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(panel->focusedIndex(), 1);
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(nav->layer(), TvNavLayer::list);
    EXPECT_FALSE(press(Qt::Key_Down)) << "keys outside the body layer are the shell's";
}

// OK is decided by time: a release before 550 ms plays the station, while reaching 550 ms toggles
// the favourite and makes the later release do nothing.
TEST_F(RadioScreenTest, AShortOkPlaysAHeldOkTogglesTheFavouriteOnceAndBackIsTheShells)
{
    loadPlaylist(twentyStations());
    mount(kAll);
    ASSERT_TRUE(driveUntil([&] { return panel->stationCount() == 20; }));
    press(Qt::Key_Right);
    // The fake player reports itself closed at once, so the request to take the focus back can be
    // seen without closing anything by hand.
    QSignalSpy refocus(panel.get(), &RadioBodyPanel::focusRequested);

    EXPECT_TRUE(press(Qt::Key_Return));
    clock->advance(100);
    EXPECT_TRUE(press(Qt::Key_Return, KeyInput::Phase::Up));
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played[0].url, QStringLiteral("http://radio.example/s/1"));
    EXPECT_TRUE(played[0].isRadio);
    EXPECT_EQ(played[0].title, QStringLiteral("Estación 1"));
    EXPECT_TRUE(panel->hasNowPlaying());
    EXPECT_EQ(panel->nowPlayingName(), QStringLiteral("Estación 1"));
    EXPECT_EQ(panel->nowPlayingGroup(), QStringLiteral("RADIO Rock"));
    // The mark belongs to the row of the station playing, so its neighbour at row 0 must stay
    // unmarked.
    EXPECT_TRUE(panel->stationModel()->data(panel->stationModel()->index(1, 0), RadioStationModel::PlayingRole).toBool());
    EXPECT_FALSE(panel->stationModel()->data(panel->stationModel()->index(0, 0), RadioStationModel::PlayingRole).toBool());
    // The history entry is written asynchronously after the play starts, so it is awaited instead
    // of read straight away.
    ASSERT_TRUE(driveUntil([&] { return lists->isInHistory(QStringLiteral("http://radio.example/s/1")); }));
    EXPECT_GE(refocus.count(), 1) << "the focus comes back when the player closes";
    EXPECT_FALSE(lists->isInMyList(QStringLiteral("http://radio.example/s/1")));

    // Held: repeats and X11's repeat releases in between, the favourite toggles once
    // at 550 ms, and the release plays nothing.
    press(Qt::Key_Right);
    EXPECT_TRUE(press(Qt::Key_Return));
    // Five rounds of 100 ms bring the hold to 500 ms. If a None or Repeat event restarted the
    // timer, the toggle at 550 ms below would come too late.
    for (int i = 0; i < 5; ++i) {
        clock->advance(100);
        EXPECT_TRUE(press(Qt::Key_Return, KeyInput::Phase::None));
        EXPECT_TRUE(press(Qt::Key_Return, KeyInput::Phase::Repeat));
    }
    EXPECT_FALSE(lists->isInMyList(QStringLiteral("http://radio.example/s/2")));
    // 500 + 49 = 549 ms, the last moment at which nothing may have happened. The single
    // millisecond after it reaches the limit.
    clock->advance(49);
    EXPECT_FALSE(lists->isInMyList(QStringLiteral("http://radio.example/s/2")));
    clock->advance(1);
    ASSERT_TRUE(driveUntil([&] { return snacks.isVisible(); }));
    EXPECT_TRUE(lists->isInMyList(QStringLiteral("http://radio.example/s/2")));
    EXPECT_EQ(snacks.text(), QStringLiteral("★ Añadido a Favoritos: Estación 2"));
    // The key stays down for another second to show that the hold does not toggle a second time,
    // which would take the station off the list again.
    clock->advance(1000);
    EXPECT_TRUE(press(Qt::Key_Return, KeyInput::Phase::Up));
    EXPECT_EQ(played.size(), 1) << "a held OK plays nothing";
    EXPECT_TRUE(lists->isInMyList(QStringLiteral("http://radio.example/s/2"))) << "toggled once";
    // The cache is reloaded first, so the count reflects what was stored for the favourite.
    wait(favorites->load());
    EXPECT_EQ(favorites->entriesFor(ContentSection::radio).size(), 1);

    // Context Menu toggles back; the snack shows for 2 s.
    EXPECT_TRUE(press(Qt::Key_Menu));
    ASSERT_TRUE(driveUntil([&] { return snacks.text().startsWith(QStringLiteral("Quitado")); }));
    EXPECT_EQ(snacks.text(), QStringLiteral("Quitado de Favoritos: Estación 2"));
    EXPECT_FALSE(lists->isInMyList(QStringLiteral("http://radio.example/s/2")));
    // 1900 ms is just short of the 2 s and 1900 + 110 = 2010 ms just past it, so both sides of the
    // limit are checked.
    clock->advance(1900);
    EXPECT_TRUE(snacks.isVisible());
    clock->advance(110);
    EXPECT_FALSE(snacks.isVisible());

    EXPECT_FALSE(press(Qt::Key_Escape)) << "Back goes on to the shell";
    EXPECT_FALSE(press(Qt::Key_Back));
}

TEST_F(RadioScreenTest, InfoRemovesTheStationFromTheHistoryOrSaysItIsNotThere)
{
    loadPlaylist(twentyStations());
    mount(kAll);
    ASSERT_TRUE(driveUntil([&] { return panel->stationCount() == 20; }));
    EXPECT_TRUE(press(Qt::Key_Info));
    ASSERT_TRUE(driveUntil([&] { return snacks.isVisible(); }));
    EXPECT_EQ(snacks.text(), QStringLiteral("Esta emisora no está en tu historial"));

    // Station 0 is the focused card, so the second Info finds its address in the history.
    wait(lists->addToHistory(QStringLiteral("http://radio.example/s/0")));
    EXPECT_TRUE(press(Qt::Key_Info));
    // Waits for the text and not for visibility, because the first message may still be on screen
    // and would satisfy isVisible() at once.
    ASSERT_TRUE(driveUntil([&] { return snacks.text().startsWith(QStringLiteral("Eliminado")); }));
    EXPECT_EQ(snacks.text(), QStringLiteral("Eliminado del historial: Estación 0"));
    EXPECT_FALSE(lists->isInHistory(QStringLiteral("http://radio.example/s/0")));
}

// 3000 stations is the largest list filtered on the calling thread; from 3001 on the work moves to
// a worker. The filter service records the thread it runs on, which is how the two cases are told
// apart.
TEST_F(RadioScreenTest, ThreeThousandStationsFilterInPlaceAndOneMoreInAWorker)
{
    for (int count : {3000, 3001}) {
        SCOPED_TRACE(count);
        QList<RadioStation> stations;
        for (int i = 0; i < count; ++i)
            stations << RadioStation{QStringLiteral("RADIO Musica"), QStringLiteral("R%1").arg(i),
                                     QStringLiteral("http://radio.example/%1/%2").arg(count).arg(i), QString()};
        loadPlaylist(stations);
        // The recorder is shared by both rounds, so the threads of the 3000 round must not count
        // in the 3001 round.
        filterThreads->clear();
        mount(std::nullopt);
        if (count == 3000) {
            // start() ran the first load, which filtered in place and installed the list.
            EXPECT_EQ(panel->stationCount(), 3000);
            EXPECT_EQ(filterThreads->all(), QList<QThread *>{QThread::currentThread()});
        } else {
            // A worker's result reaches the panel through the event loop, so this round has to
            // pump, whereas the in-place one can be checked right after the mount.
            ASSERT_TRUE(pumpUntil([&] { return panel->stationCount() == 3001; }));
            // (The index's later notifications may filter again: always in a worker.)
            ASSERT_FALSE(filterThreads->all().isEmpty());
            EXPECT_FALSE(filterThreads->all().contains(QThread::currentThread())) << "filtered in a worker";
        }
        EXPECT_EQ(panel->view(), QStringLiteral("stations"));
        EXPECT_TRUE(prewarmed.isEmpty()) << "stations without logos warm nothing";
        // Ends this round's panel before the next playlist is loaded, so the old one does not
        // react to the new list.
        panel.reset();
    }
}

// A refilter looks the focused station up again by its address, since its position shifts when
// stations before it disappear. If the station itself is gone, the focus falls back to card 0.
TEST_F(RadioScreenTest, AParentalChangeRefiltersKeepingTheFocusedStationByAddress)
{
    loadPlaylist(twentyStations());
    mount(kAll);
    ASSERT_TRUE(driveUntil([&] { return panel->stationCount() == 20; }));
    // Estación 4 (RADIO Rock) at position 4; Estación 2 before it is Jazz.
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Right);
    ASSERT_EQ(focusedName(), QStringLiteral("Estación 4"));

    wait(parental->addCustomKeyword(QStringLiteral("jazz")));
    // The keyword "jazz" matches "RADIO Jazz" whatever the case and hides its 5 stations: 20 - 5 =
    // 15.
    ASSERT_TRUE(driveUntil([&] { return panel->stationCount() == 15; }));
    EXPECT_EQ(focusedName(), QStringLiteral("Estación 4")) << "kept by its address";
    // Stations 0, 1, 3 and 4 now lead the list, so station 4 moves from position 4 to 3.
    EXPECT_EQ(panel->focusedIndex(), 3);
    for (const QString &name : shownNames())
        EXPECT_NE(panel->stationAtSafe(shownNames().indexOf(name))->group, QStringLiteral("RADIO Jazz"));

    wait(parental->addCustomKeyword(QStringLiteral("rock")));
    // Rock's 7 stations go as well: 15 - 7 = 8, all of them Pop.
    ASSERT_TRUE(driveUntil([&] { return panel->stationCount() == 8; }));
    EXPECT_EQ(panel->focusedIndex(), 0) << "the focused station left: the first card";
}

// A parental change that hides the station playing stops it at once: its player closes
// and nothing is marked as playing. One that hides other groups leaves it playing.
TEST_F(RadioScreenTest, AParentalChangeStopsTheStationItHidesAndOnlyThatOne)
{
    loadPlaylist(twentyStations());
    mount(kAll);
    ASSERT_TRUE(driveUntil([&] { return panel->stationCount() == 20; }));
    // Estación 4 (RADIO Rock) plays.
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Right);
    press(Qt::Key_Return);
    // The release is what plays the station; the press alone only starts the hold.
    press(Qt::Key_Return, KeyInput::Phase::Up);
    ASSERT_EQ(panel->nowPlayingName(), QStringLiteral("Estación 4"));
    // Counts marked rows over the whole model, so a mark left on a wrong row would show up as well
    // as a missing one.
    const auto markedPlaying = [this] {
        int marked = 0;
        for (int i = 0; i < panel->stationCount(); ++i)
            marked += panel->stationModel()->data(panel->stationModel()->index(i, 0), RadioStationModel::PlayingRole).toBool();
        return marked;
    };

    struct Step {
        const char *keyword;
        int stationsLeft;
        bool stops;
    };
    // The keywords add up: "jazz" leaves 20 - 5 = 15 and spares the Rock station playing, then
    // "rock" leaves 15 - 7 = 8 and stops it.
    for (const Step &step : {Step{"jazz", 15, false}, Step{"rock", 8, true}}) {
        SCOPED_TRACE(step.keyword);
        playersClosed = 0;
        wait(parental->addCustomKeyword(QString::fromLatin1(step.keyword)));
        // Checked before the new station count is awaited, so closing the player must not depend
        // on the refiltered list having arrived.
        EXPECT_EQ(playersClosed, step.stops ? 1 : 0);
        EXPECT_EQ(panel->hasNowPlaying(), !step.stops);
        ASSERT_TRUE(driveUntil([&] { return panel->stationCount() == step.stationsLeft; }));
        EXPECT_EQ(markedPlaying(), step.stops ? 0 : 1);
    }
}

// Covers three routes to the screen: the row of all stations, the filtered favourites and the
// favourites snapshot. The blocked group has to be left out of each.
TEST_F(RadioScreenTest, ABlockedGroupStaysHiddenInEveryRow)
{
    QList<RadioStation> stations = twentyStations();
    loadPlaylist(stations);
    wait(parental->addCustomKeyword(QStringLiteral("rock")));
    // A blocked favourite: in the user's list and in the favourite cache.
    M3UEntry rock;
    rock.name = QStringLiteral("Estación 1");
    rock.group = QStringLiteral("RADIO Rock");
    rock.url = QStringLiteral("http://radio.example/s/1");
    rock.section = ContentSection::radio;
    wait(lists->toggleMyList(rock.url));
    // Station 0 is Pop and not blocked, so the favourites row has one card to show and a pass
    // cannot come from an empty row.
    wait(lists->toggleMyList(QStringLiteral("http://radio.example/s/0")));

    mount(kAll);
    // 20 stations less the 7 of Rock.
    ASSERT_TRUE(driveUntil([&] { return panel->stationCount() == 13; }));
    for (int i = 0; i < panel->stationCount(); ++i)
        EXPECT_NE(panel->stationAtSafe(i)->group, QStringLiteral("RADIO Rock"));

    panel->setGroupKey(kFavorites);
    // Changing the row of a mounted panel takes effect only after the 220 ms debounce, so the
    // clock has to move before the new list can appear.
    clock->advance(220);
    ASSERT_TRUE(driveUntil([&] { return shownNames() == QStringList{QStringLiteral("Estación 0")}; }));
    // The panel points to the index that is replaced below, so it has to go first.
    panel.reset();

    // The snapshot before the section is loaded leaves the blocked favourite out too.
    wait(favorites->load());
    wait(favorites->add(rock));
    // Copied from the other entry to keep its radio section; without that the snapshot would not
    // count it as a radio favourite.
    M3UEntry pop = rock;
    pop.name = QStringLiteral("Estación 0");
    pop.group = QStringLiteral("RADIO Pop");
    pop.url = QStringLiteral("http://radio.example/s/0");
    wait(favorites->add(pop));
    // A fresh index has not loaded the radio section yet, which is the state in which the panel
    // falls back to the cached favourites.
    index = std::make_unique<LazyPlaylistIndex>(
            LazyPlaylistIndex::Services{sql.get(), &registry, mirror.get()});
    mount(kFavorites);
    ASSERT_TRUE(driveUntil([&] { return panel->isSnapshotShown(); }));
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Estación 0")});
}

TEST_F(RadioScreenTest, TheFavouritesRowShowsTheSnapshotThenTheFilteredList)
{
    // Cached favourites of an earlier run: one still in the playlist, one gone.
    wait(lists->toggleMyList(QStringLiteral("http://radio.example/s/3")));
    wait(lists->toggleMyList(QStringLiteral("http://radio.example/gone")));
    wait(favorites->load());
    M3UEntry kept;
    kept.name = QStringLiteral("Estación 3");
    kept.group = QStringLiteral("RADIO Pop");
    kept.url = QStringLiteral("http://radio.example/s/3");
    kept.section = ContentSection::radio;
    M3UEntry gone = kept;
    gone.name = QStringLiteral("Antigua");
    gone.url = QStringLiteral("http://radio.example/gone");
    wait(favorites->add(gone));
    wait(favorites->add(kept));

    // Leaving the section out of the load keeps it unready at the mount, so the snapshot has
    // something to bridge.
    loadPlaylist(twentyStations(), /*withSection=*/false);
    mount(kFavorites);
    ASSERT_TRUE(driveUntil([&] { return panel->isSnapshotShown(); }));
    // The snapshot cannot know yet that one station has left the playlist, so it shows both, in
    // the order they were added to the cache.
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Antigua"), QStringLiteral("Estación 3")}));
    EXPECT_EQ(panel->view(), QStringLiteral("stations"));

    // The view asked the index for the section; once ready the filtered list replaces
    // the snapshot and the cache's radio part becomes what matched.
    ASSERT_TRUE(driveUntil([&] { return index->isSectionReady(ContentSection::radio) && !panel->isSnapshotShown(); }));
    ASSERT_TRUE(driveUntil([&] { return shownNames() == QStringList{QStringLiteral("Estación 3")}; }));
    // The cache is rewritten some time after the list appears, so each try reloads it before
    // counting.
    ASSERT_TRUE(driveUntil([&] {
        wait(favorites->load());
        return favorites->entriesFor(ContentSection::radio).size() == 1;
    }));
    // The rewritten entry holds the address in the form userListId() gives, so the expected value
    // goes through the same function.
    EXPECT_EQ(favorites->entriesFor(ContentSection::radio)[0].url, userListId(QStringLiteral("http://radio.example/s/3")));

    // Removing the favourite while the row is shown empties it.
    press(Qt::Key_Menu);
    ASSERT_TRUE(driveUntil([&] { return panel->view() == QStringLiteral("empty"); }));
    EXPECT_EQ(panel->emptyText(), QStringLiteral("Sin estaciones en \"Favoritos\""));
}

TEST_F(RadioScreenTest, EmptyTextsNameTheRow)
{
    // The only entry is no radio station, so the section loads without error and is simply empty.
    loadPlaylist({RadioStation{QStringLiteral("Noticias"), QStringLiteral("Canal"), QStringLiteral("http://tv/1"), {}}});
    mount(std::nullopt);
    ASSERT_TRUE(driveUntil([&] { return panel->view() == QStringLiteral("empty"); }));
    EXPECT_EQ(panel->emptyText(), QStringLiteral("Sin estaciones disponibles"));
    panel->setGroupKey(kAll);
    // The text follows the row key at once, with no clock advance, unlike the station list, which
    // waits for the debounce.
    EXPECT_EQ(panel->emptyText(), QStringLiteral("Sin estaciones en \"Todas las radios\""));
    EXPECT_FALSE(press(Qt::Key_Return)) << "the empty view leaves keys to the shell";
}

TEST_F(RadioScreenTest, ASectionErrorShowsItsTextAndOkRetries)
{
    loadPlaylist(twentyStations(), /*withSection=*/false);
    // Pending writes must finish first, or one of them could put the body back after the folder is
    // removed.
    drive(index->waitForBackgroundWrites());
    // Without a stored body, a body in memory or a downloader, the section cannot load.
    QDir(cacheDir).removeRecursively();
    ASSERT_TRUE(!index->rawBody().has_value());
    mount(kAll);
    ASSERT_TRUE(driveUntil([&] { return panel->view() == QStringLiteral("error"); }));
    EXPECT_TRUE(panel->errorText().startsWith(QStringLiteral("Error al cargar radio: ")));
    EXPECT_GT(panel->errorText().size(), QStringLiteral("Error al cargar radio: ").size());

    // Counts notifications sent while the section is loading, the evidence that OK really started
    // another attempt.
    int loads = 0;
    QObject::connect(index.get(), &LazyPlaylistIndex::changed, [&] {
        if (index->isSectionLoading(ContentSection::radio))
            ++loads;
    });
    EXPECT_TRUE(press(Qt::Key_Return));
    // The section was already in error before the key, so the error alone would pass at once; a
    // load must have been seen too.
    ASSERT_TRUE(driveUntil([&] { return loads > 0 && index->isSectionError(ContentSection::radio); }));
    EXPECT_FALSE(press(Qt::Key_Left)) << "other keys go to the shell";
}

TEST_F(RadioScreenTest, AnotherGroupFocusesTheFirstCardAfterTheDebounceAndWarmsItsLogos)
{
    loadPlaylist(twentyStations());
    mount(QStringLiteral("RADIO Pop"));
    ASSERT_TRUE(driveUntil([&] { return panel->stationCount() == 8; }));
    ASSERT_FALSE(prewarmed.isEmpty());
    // One logo address for each of the 8 Pop stations, handed over in a single call.
    EXPECT_EQ(prewarmed.last().size(), 8);
    EXPECT_EQ(prewarmBatch, 10);
    // Moves the focus off card 0, so that finding it there after the row change proves a reset.
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    QSignalSpy tops(panel.get(), &RadioBodyPanel::jumpToTop);

    panel->setGroupKey(QStringLiteral("RADIO Rock"));
    // 219 ms is one short of the debounce. The next millisecond lets the Rock row with its 7
    // stations replace the 8 of Pop.
    clock->advance(219);
    EXPECT_EQ(panel->stationCount(), 8) << "still the old row before 220 ms";
    clock->advance(1);
    ASSERT_TRUE(driveUntil([&] { return panel->stationCount() == 7; }));
    EXPECT_EQ(panel->focusedIndex(), 0);
    EXPECT_EQ(tops.count(), 1);
    for (const QString &name : shownNames())
        EXPECT_EQ(panel->stationAtSafe(shownNames().indexOf(name))->group, QStringLiteral("RADIO Rock"));
}

// A playlist's logo written with blanks around it (" http://…") shows on the card and the
// now-playing bar and is warmed, as the live rows do; an address no view takes is none.
TEST_F(RadioScreenTest, LogosAreReadAsTheLiveRowsReadThem)
{
    loadPlaylist({{QStringLiteral("RADIO Pop"), QStringLiteral("Uno"), QStringLiteral("http://radio.example/1"),
                   QStringLiteral(" http://img.example/1.png ")},
                  {QStringLiteral("RADIO Pop"), QStringLiteral("Dos"), QStringLiteral("http://radio.example/2"),
                   QStringLiteral("file:///etc/passwd")}});
    mount(kAll);
    ASSERT_TRUE(driveUntil([&] { return panel->stationCount() == 2; }));
    // Reads the logo as the card gets it, through the model's role, not from the playlist entry.
    const auto logo = [&](int row) {
        return panel->stationModel()->data(panel->stationModel()->index(row, 0), RadioStationModel::LogoRole).toString();
    };
    EXPECT_EQ(logo(0), QStringLiteral("http://img.example/1.png"));
    EXPECT_EQ(logo(1), QString());
    ASSERT_FALSE(prewarmed.isEmpty());
    // The trimmed address is the only one warmed; the file address is dropped and leaves no empty
    // string in the list.
    EXPECT_EQ(prewarmed.last(), QStringList{QStringLiteral("http://img.example/1.png")});
    press(Qt::Key_Return);
    press(Qt::Key_Return, KeyInput::Phase::Up);
    ASSERT_TRUE(panel->hasNowPlaying());
    EXPECT_EQ(panel->nowPlayingLogo(), QStringLiteral("http://img.example/1.png"));
}

TEST(RadioFilter, GroupsMatchExactlyAndFavouritesFollowThePlaylistOrder)
{
    M3UEntryList stations;
    // Differ only in case or a trailing blank, so a comparison that trimmed or ignored case would
    // return more than index 0 below.
    const QStringList groups{QStringLiteral("Pop"), QStringLiteral("pop"), QStringLiteral("Pop "), QStringLiteral("Rock")};
    for (int i = 0; i < groups.size(); ++i) {
        M3UEntry entry;
        entry.group = groups[i];
        entry.url = QStringLiteral("http://r/%1").arg(i);
        entry.section = ContentSection::radio;
        stations << entry;
    }
    RadioFilterArgs args;
    args.stations = stations;
    EXPECT_EQ(computeRadioFilter(args), (QList<int>{0, 1, 2, 3}));
    args.groupFilter = QStringLiteral("Pop");
    EXPECT_EQ(computeRadioFilter(args), QList<int>{0});
    // The group filter is still "Pop" here, yet the favourites come back from "pop" and "Rock": a
    // pinned row ignores the group.
    args.pinnedKind = PinnedKind::favorites;
    EXPECT_TRUE(computeRadioFilter(args).isEmpty()) << "an empty user's list: none";
    // Given as 3 then 1, while the result is 1 then 3, because it follows the order of the
    // stations.
    args.myListIds = {QStringLiteral("http://r/3"), QStringLiteral("http://r/1")};
    EXPECT_EQ(computeRadioFilter(args), (QList<int>{1, 3}));
    // Blocking is applied to favourites too, so index 3 drops out and 1 stays.
    args.blockedGroups = {QStringLiteral("Rock")};
    EXPECT_EQ(computeRadioFilter(args), QList<int>{1});
}

// The title is matched by the words it contains, ignoring case, and with or without the accent for
// "Música". "POP ROCK" takes the pop colour, so pop wins over rock, and an empty title gets the
// same colour as "Noticias".
TEST(RadioFilter, AccentColoursFollowTheGroupTitle)
{
    struct Case {
        const char *group;
        quint32 colour;
    };
    const Case cases[] = {
        {"Radio Pop Latino", 0xFFE91E63}, {"rock clásico", 0xFFE53935},   {"JAZZ", 0xFF1565C0},
        {"Clasicos", 0xFF6A1B9A},         {"Salsa", 0xFFFF9800},          {"Tropical", 0xFFFF9800},
        {"Reggaeton", 0xFF43A047},        {"Hip Hop", 0xFF37474F},        {"Rap", 0xFF37474F},
        {"Electro", 0xFF00BCD4},          {"Dance", 0xFF00BCD4},          {"Cumbia", 0xFFFFC107},
        {"Vallenato", 0xFFFFC107},        {"Cristiana", 0xFF7986CB},      {"Gospel", 0xFF7986CB},
        {"Karaoke", 0xFFFF5722},          {"Musica", 0xFF26A69A},         {"Música", 0xFF26A69A},
        {"Noticias", 0xFF4F8EF7},         {"", 0xFF4F8EF7},               {"POP ROCK", 0xFFE91E63},
    };
    // The titles hold accented letters as UTF-8 bytes, so they must be decoded as such before
    // matching.
    for (const Case &c : cases)
        EXPECT_EQ(radioAccentColor(QString::fromUtf8(c.group)), c.colour) << c.group;
}

// The division by 7 is a whole-number one that yields the row. For card 0 the sum is 0 + 12 + 59 -
// 200 = -129, which is raised to 0.
TEST(RadioBodyPanel, TheFocusedRowScrollsToTheMiddleWithinTheRange)
{
    // (i ÷ 7) × 132 + 12 + 59 − viewport / 2, clamped.
    EXPECT_DOUBLE_EQ(RadioBodyPanel::scrollTargetFor(0, 400, 1000), 0);
    // Card 20 is in row 2: 264 + 71 - 200 = 135, inside the range and so left as it is.
    EXPECT_DOUBLE_EQ(RadioBodyPanel::scrollTargetFor(20, 400, 1000), 2 * 132 + 12 + 59 - 200);
    // Card 70 is in row 10: 1320 + 71 - 200 = 1191, cut to the largest offset, 1000.
    EXPECT_DOUBLE_EQ(RadioBodyPanel::scrollTargetFor(70, 400, 1000), 1000);
    EXPECT_EQ(RadioStationModel::initialOf(QString()), QStringLiteral("♫"));
    // The capital keeps its accent, so upper-casing must work on Unicode letters and not just on
    // ASCII.
    EXPECT_EQ(RadioStationModel::initialOf(QStringLiteral("éxito")), QStringLiteral("É"));
}

} // namespace
} // namespace tesk::testing
