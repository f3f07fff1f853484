/*
 * Drives the live TV body panel with key presses and virtual time, and checks its selection, its
 * scroll targets and what it asks of its services. The fixture loads a generated playlist into the
 * index provider and gives the panel real user lists, parental control and navigation, while
 * playback, messages, logo prewarming and guide requests go to recorders. A test calls openLive or
 * makePanel, sends keys, then moves the clock on until the panel's pauses run out and reads the
 * records. The worker tests at the end use lists around the 3000-entry limit, above which
 * filtering leaves the UI thread.
 */
#include "screens/live/live_tv_body_panel.h"

#include "content/epg/epg_cache.h"
#include "content/history/entry_ids.h"
#include "content/epg/epg_status_service.h"
#include "platform/i18n/app_strings.h"
#include "shell/navigation/tv_nav_controller.h"
#include "platform/storage/secure_store.h"
#include "profiles/user_content/favorite_entry_cache.h"
#include "profiles/user_content/user_content_state_repository.h"
#include "profiles/parental/parental_control_service.h"
#include "content/epg/live_epg_service.h"
#include "playlist/index_test_support.h"
#include "live_test_support.h"
#include "support/scoped_preferences.h"

#include <QThread>

#include <atomic>
#include <memory>

using namespace tesk;
using namespace tesk::testing;

namespace {

// The one live player and its full-screen page, recorded. An open takes 5 ms of
// virtual time; the page stays until the test closes it.
class RecordingPlayback : public LiveTvPlayback {
public:
    // Null because no stream is decoded here; what the panel did is read from the recorded calls
    // instead.
    LiveChannelPlayer *player() const override { return nullptr; }
    QCoro::Task<> open(PlayableSource source) override
    {
        // Recorded before the wait, so a test sees the address, and hasCurrent() is true, while
        // the open is still running.
        opens << source.url;
        current = source.url;
        co_await Clock::instance().sleepMs(5);
    }
    QCoro::Task<> stop() override
    {
        ++stops;
        current.reset();
        co_return;
    }
    bool hasCurrent() const override { return current.has_value(); }
    bool isFullscreen() const override { return fullscreen; }
    // Does not return until a test sets closePage, which it looks at every 10 ms of virtual time,
    // so the clock has to move on after the flag is set. Whatever the panel does after awaiting
    // the page, such as writing the history, happens only then.
    QCoro::Task<> showFullscreen() override
    {
        ++pages;
        fullscreen = true;
        while (!closePage)
            co_await Clock::instance().sleepMs(10);
        // Used up by this page, so the next one stays open until the flag is set again.
        closePage = false;
        fullscreen = false;
    }

    QStringList opens;
    std::optional<QString> current;
    int stops = 0;
    int pages = 0;
    bool fullscreen = false;
    bool closePage = false;
};

// Numbers the channels from 0 and puts the first count / 2 in groupA, the rest in groupB: 12 gives
// 0 to 5 and 6 to 11, 3001 gives 1500 and 1501 channels. The tests count on this split and on ids
// such as ch7.
QString channelPlaylist(int count, const QString &groupA, const QString &groupB)
{
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        // Both texts go into one arg call, which fills the markers in a single pass, so a percent
        // sign and digit inside a group title would not be replaced in turn.
        body += QStringLiteral("#EXTINF:-1 tvg-id=\"ch%1\" tvg-logo=\"http://img.test/%1.png\" group-title=\"%2\",Canal %1\n"
                               "http://srv.test/live/%1.ts\n")
                        .arg(n, i < count / 2 ? groupA : groupB);
    }
    return body;
}

// Owns the services the panel points to for the whole test. The panel itself is made late, by
// makePanel, once a test has put the playlist and the lists in the state it needs.
class LiveTvBodyPanelTest : public IndexProviderTest {
protected:
    void SetUp() override
    {
        IndexProviderTest::SetUp();
        // Fixes the time at 20:29 in Madrid, which is 19:29 UTC, so the guide grid does not depend
        // on when the test runs.
        clock->setWallTime(madrid(20, 29));
        previousLocale = AppStrings::currentLocale();
        // The messages the tests expect are Spanish. The locale outlives the fixture, so TearDown
        // puts the old one back.
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        // The shared store now points to a member of this fixture, so it has to be cleared before
        // the fixture is destroyed.
        SecureStore::setInstance(&secrets);
        wait(user.load());
        wait(parental.init());
        nav.configureMenu({0, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }
    void TearDown() override
    {
        // The panel goes first, while the services it was given by pointer still exist and the
        // event loop can still run its stop.
        panel.reset();
        QCoreApplication::processEvents(); // the queued stop of the closed screen
        SecureStore::setInstance(nullptr);
        AppStrings::setCurrentLocale(previousLocale);
        IndexProviderTest::TearDown();
    }

    // Indexes the list and then reads its live section, so a panel made afterwards finds the
    // channels ready. The favourites test leaves out the second step on purpose, to see the panel
    // before the section is read.
    void loadPlaylist(int count, const QString &groupA = QStringLiteral("Noticias"),
                      const QString &groupB = QStringLiteral("Deportes"))
    {
        drive(provider->loadFromString(channelPlaylist(count, groupA, groupB)));
        drive(provider->loadSection(ContentSection::live));
        ASSERT_EQ(provider->index().live.size(), count);
    }
    // Sets the group before activate(), so the first load already uses it without the pause a
    // later group change has. Pass activate as false to look at the panel around its first load.
    void makePanel(std::optional<QString> group = std::nullopt, bool activate = true)
    {
        LiveTvBodyPanel::Services services;
        services.index = provider.get();
        services.playback = playback;
        services.epgCache = &epgCache;
        services.liveEpg = &liveEpg;
        services.epgStatus = &epgStatus;
        services.userContent = &user;
        services.favorites = &favorites;
        services.parental = &parental;
        // Read at this point, so a test that brings its own block test has to set the member
        // before calling makePanel.
        services.groupBlockTest = groupBlockTest;
        services.snack = [this](const QString &text, int ms) {
            snacks << text;
            EXPECT_EQ(ms, 2000);
        };
        services.prewarmLogos = [this](QStringList urls) { prewarmed << urls; };
        services.loadGuide = [this](const QString &id, const QString &name) { guides << id + u'|' + name; };
        panel = std::make_unique<LiveTvBodyPanel>(services);
        panel->setNav(&nav);
        if (group)
            panel->setGroupId(*group);
        if (activate)
            panel->activate();
    }
    // Opens live TV with its 12 channels and gives the body the keys.
    void openLive(std::optional<QString> group = std::nullopt)
    {
        loadPlaylist(12);
        nav.enterContent();
        nav.enterBody();
        ASSERT_EQ(nav.layer(), TvNavLayer::body);
        makePanel(group);
        ASSERT_TRUE(driveUntil([&] { return !panel->channels()->visible().isEmpty(); }));
        // The panel previews its first channel by itself. Waiting for that here and clearing the
        // records below keeps it out of what a test counts.
        driveUntil([&] { return !playback->opens.isEmpty(); });
        // The scroll targets in the tests are worked out from these two sizes, 200 high for the
        // list and 1059 wide for the grid.
        panel->setListViewportHeight(200);
        panel->setEpgViewportWidth(1059);
        // The prewarmed logos are not cleared, because the first test checks them.
        playback->opens.clear();
        guides.clear();
    }
    bool press(int key) { return panel->keyPressed(key, false); }
    bool repeat(int key) { return panel->keyPressed(key, true); }
    bool release(int key, bool autoRepeat = false) { return panel->keyReleased(key, autoRepeat); }
    // Moves virtual time on in small steps, letting the event loop run between them.
    void advance(qint64 ms)
    {
        // The last step is cut to what is left: 549 runs as 54 steps of 10 and one of 9, so a
        // limit at 550 is not crossed early. Small steps also let a task that wakes start its next
        // wait before time goes further.
        for (qint64 done = 0; done < ms; done += 10) {
            clock->advance(qMin<qint64>(10, ms - done));
            QCoreApplication::processEvents();
        }
    }
    // Takes a row of the visible list, not a playlist number: with only the second half of 12
    // channels shown, row 0 is channel 6. The row must exist, since the result is dereferenced.
    QString urlOf(int position) const { return panel->channelAt(position)->url; }

    // The order of these members matters. The user lists, the favourites and the parental service
    // take pointers to the preferences' store or the secrets, so those are declared earlier and
    // destroyed later.
    ScopedMadridTime zone;
    ScopedPreferences preferences;
    InMemorySecureStore secrets;
    QString previousLocale;
    TvNavController nav{0, 2, [](int i) { return i == 0 ? ContentType::liveTv : ContentType::home; }};
    // Shared, because the stop of a closed screen runs after the panel is gone and still needs its
    // target.
    std::shared_ptr<RecordingPlayback> playback = std::make_shared<RecordingPlayback>();
    EpgCache epgCache{nullptr};
    LiveEpgService liveEpg{nullptr};
    EpgStatusService epgStatus{nullptr};
    UserContentStateRepository user{&preferences.store()};
    FavoriteEntryCache favorites{&preferences.store(), &user};
    ParentalControlService parental{&secrets, &preferences.store()};
    std::function<GroupBlockTest()> groupBlockTest; // empty: the parental service's
    QStringList snacks, prewarmed, guides;
    std::unique_ptr<LiveTvBodyPanel> panel;
};

// Each move starts the 350 ms preview pause again. The five moves 60 ms apart and the 340 ms after
// them add up to 640 ms without a stream, and the next 10 ms end the pause of the last move.
TEST_F(LiveTvBodyPanelTest, DownMovesAndCentresAndThePreviewFollowsAfterThePause)
{
    openLive();
    EXPECT_EQ(panel->channels()->visible().size(), 12) << "all channels of \"Todos los canales\"";
    EXPECT_EQ(prewarmed.size(), 12);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(panel->selected(), 2);
    // Rows are 64 high, so row 2 spans 128 to 192 with its middle at 160. A target of 60 shows 60
    // to 260, which has the same middle.
    EXPECT_DOUBLE_EQ(panel->listTarget(), 2 * 64 - 200 / 2 + 32) << "the row is centred";
    for (int i = 0; i < 5; ++i) {
        advance(60);
        press(Qt::Key_Down);
    }
    EXPECT_EQ(panel->selected(), 7);
    advance(340);
    EXPECT_TRUE(playback->opens.isEmpty()) << "no stream per row while moving";
    advance(10);
    EXPECT_EQ(playback->opens, QStringList{urlOf(7)});
    // The guide waits for the same pause: one request for the row the selection rests on, none for
    // the rows passed.
    EXPECT_EQ(guides, QStringList{QStringLiteral("ch7|Canal 7")});
}

TEST_F(LiveTvBodyPanelTest, EdgesRevealTheChromeOrStayAndTheGridStepsByAnHour)
{
    openLive();
    press(Qt::Key_Up);
    EXPECT_EQ(nav.layer(), TvNavLayer::list) << "Up on the first row reveals the chrome";
    nav.enterBody();

    // From 6 a full step left would end at -354, so the target is held at 0 and the keys stay in
    // the body. Only a Left pressed at 0 leaves it.
    panel->onEpgScroll(6);
    press(Qt::Key_Left);
    EXPECT_EQ(nav.layer(), TvNavLayer::body);
    EXPECT_DOUBLE_EQ(panel->epgTarget(), 0);
    panel->onEpgScroll(0);
    press(Qt::Key_Left);
    EXPECT_EQ(nav.layer(), TvNavLayer::list) << "Left at the grid's start reveals the chrome";
    nav.enterBody();

    for (int i = 0; i < 11; ++i)
        press(Qt::Key_Down);
    EXPECT_EQ(panel->selected(), 11);
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(panel->selected(), 11) << "the list does not wrap";

    QList<double> targets;
    for (int i = 0; i < 13; ++i) {
        EXPECT_TRUE(press(Qt::Key_Right));
        targets << panel->epgTarget();
        // No view is attached, so the test reports the scroll position that the next step starts
        // from.
        panel->onEpgScroll(panel->epgTarget()); // the view's animation arrives
    }
    EXPECT_EQ(targets.mid(0, 3), (QList<double>{360, 720, 1080}));
    // The ninth step is 9 * 360 = 3240. The tenth would be 3600, past the last offset of 4320 -
    // 1059 = 3261, and stops there.
    EXPECT_DOUBLE_EQ(targets[8], 3240);
    EXPECT_DOUBLE_EQ(targets[9], 4320 - 1059) << "clamped to the header's range";
    EXPECT_DOUBLE_EQ(targets.last(), 4320 - 1059);
}

TEST_F(LiveTvBodyPanelTest, AShortOkOpensOneFullScreenPageAndRecordsTheHistoryAfterIt)
{
    openLive();
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    advance(100);
    release(Qt::Key_Return);
    ASSERT_TRUE(driveUntil([&] { return playback->pages == 1; }));
    // The OK and the preview that Down left pending do not both open the stream.
    EXPECT_EQ(playback->opens, QStringList{urlOf(1)});
    EXPECT_FALSE(user.isInHistory(urlOf(1))) << "not before the page closes";
    playback->closePage = true;
    ASSERT_TRUE(driveUntil([&] { return user.isInHistory(urlOf(1)); }));
    // The history keeps the userListId form of an address with the newest first, while isInHistory
    // is asked with the plain address.
    EXPECT_EQ(user.history().value(0), userListId(urlOf(1)));

    // Two quick OKs open one page.
    press(Qt::Key_Return);
    release(Qt::Key_Return);
    press(Qt::Key_Return);
    release(Qt::Key_Return);
    ASSERT_TRUE(driveUntil([&] { return playback->pages == 2; }));
    advance(100);
    EXPECT_EQ(playback->pages, 2);
    playback->closePage = true;
    ASSERT_TRUE(driveUntil([&] { return !playback->fullscreen; }));

    // This key opens the page on its press, with no release needed.
    EXPECT_TRUE(press(Qt::Key_MediaTogglePlayPause));
    ASSERT_TRUE(driveUntil([&] { return playback->pages == 3; }));
    advance(100);
    EXPECT_EQ(playback->pages, 3);
    // Closed like the others, so the page's wait ends with the test.
    playback->closePage = true;
    ASSERT_TRUE(driveUntil([&] { return !playback->fullscreen; }));
}

TEST_F(LiveTvBodyPanelTest, AHeldOkTogglesTheFavouriteOnceAndOpensNothing)
{
    openLive();
    press(Qt::Key_Return);
    // A hold counts from 550 ms, so one millisecond earlier nothing may have changed.
    advance(549);
    EXPECT_FALSE(user.isInMyList(urlOf(0)));
    advance(1);
    // Keeps the key down for 200 ms more. A release marked as auto-repeat must not end the hold,
    // or the next press would toggle the favourite back or count as a short OK.
    for (int i = 0; i < 5; ++i) {
        repeat(Qt::Key_Return);
        release(Qt::Key_Return, true); // X11's release inside auto-repeat
        advance(40);
    }
    release(Qt::Key_Return);
    ASSERT_TRUE(driveUntil([&] { return !snacks.isEmpty(); }));
    // Leaves time for a second message or a page to appear before both are ruled out.
    advance(100);
    EXPECT_TRUE(user.isInMyList(urlOf(0)));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("★ Añadido a Favoritos: Canal 0")});
    EXPECT_EQ(playback->pages, 0);
    EXPECT_TRUE(playback->opens.isEmpty());
    EXPECT_EQ(favorites.entriesFor(ContentSection::live).value(0).url, userListId(urlOf(0)));

    press(Qt::Key_Menu);
    ASSERT_TRUE(driveUntil([&] { return snacks.size() == 2; }));
    EXPECT_EQ(snacks.last(), QStringLiteral("Quitado de Favoritos: Canal 0"));
    EXPECT_FALSE(user.isInMyList(urlOf(0)));
}

TEST_F(LiveTvBodyPanelTest, InfoRemovesFromTheHistoryAndBackGoesToTheShell)
{
    openLive();
    press(Qt::Key_Info);
    ASSERT_TRUE(driveUntil([&] { return snacks.size() == 1; }));
    EXPECT_EQ(snacks[0], QStringLiteral("Este canal no está en tu historial"));
    wait(user.addToHistory(urlOf(0)));
    press(Qt::Key_Info);
    ASSERT_TRUE(driveUntil([&] { return snacks.size() == 2; }));
    EXPECT_EQ(snacks[1], QStringLiteral("Eliminado del historial: Canal 0"));
    EXPECT_FALSE(user.isInHistory(urlOf(0)));

    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_EQ(nav.layer(), TvNavLayer::list);
}

TEST_F(LiveTvBodyPanelTest, TheMenuStopsThePreviewAndAGroupChangeResetsAfterItsPause)
{
    openLive();
    // Makes sure something counts as playing, so that leaving for the menu has a stream to stop.
    playback->current = urlOf(0);
    press(Qt::Key_Down);
    nav.exitToMenu();
    EXPECT_EQ(playback->stops, 1);
    // Longer than the 350 ms pause, so the preview of the Down above would have opened by now.
    advance(400);
    EXPECT_TRUE(playback->opens.isEmpty()) << "the pending preview was dropped";

    nav.enterContent();
    nav.enterBody();
    panel->setGroupId(QStringLiteral("Deportes"));
    // A group change waits 220 ms: the old selection still stands at 210 and the new list is
    // loaded after the next 10.
    advance(210);
    EXPECT_EQ(panel->selected(), 1) << "nothing before the pause ends";
    advance(10);
    ASSERT_TRUE(driveUntil([&] { return panel->channels()->visible().size() == 6; }, 1));
    EXPECT_EQ(panel->selected(), 0);
    EXPECT_EQ(panel->channelAt(0)->group, QStringLiteral("Deportes"));
    ASSERT_FALSE(playback->opens.isEmpty()) << "previewed at once";
    // Row 0 is now channel 6, the first of the second group.
    EXPECT_EQ(playback->opens.last(), urlOf(0));
}

TEST_F(LiveTvBodyPanelTest, GroupsMatchExactlyAndAnEmptyFavouritesRowSaysSo)
{
    loadPlaylist(12);
    nav.enterContent();
    nav.enterBody();
    makePanel(QStringLiteral("deportes"));
    ASSERT_TRUE(driveUntil([&] { return panel->viewName() == QStringLiteral("empty"); }));
    EXPECT_EQ(panel->message(), QStringLiteral("Sin canales en \"deportes\"")) << "case-sensitive";

    panel->setGroupId(QStringLiteral("Favoritos"));
    advance(220);
    ASSERT_TRUE(driveUntil([&] { return panel->message().contains(QStringLiteral("Favoritos")); }));
    EXPECT_EQ(panel->viewName(), QStringLiteral("empty"));
    EXPECT_EQ(panel->message(), QStringLiteral("Sin canales en \"Favoritos\""));
}

TEST_F(LiveTvBodyPanelTest, AParentalChangeKeepsTheChannelByAddressElseTheFirstRow)
{
    openLive();
    for (int i = 0; i < 8; ++i)
        press(Qt::Key_Down);
    const QString watched = urlOf(8);
    advance(400); // the preview follows the selection after its pause
    ASSERT_EQ(playback->current, watched);
    // Hides channels 0 to 5, so channel 8 moves from row 8 to row 8 - 6 = 2 while staying
    // selected.
    wait(parental.addCustomKeyword(QStringLiteral("Noticias")));
    ASSERT_TRUE(driveUntil([&] { return panel->channels()->visible().size() == 6; }));
    EXPECT_EQ(urlOf(panel->selected()), watched) << "found again by its address";
    EXPECT_EQ(panel->selected(), 2);

    wait(parental.removeCustomKeyword(QStringLiteral("NOTICIAS"))); // kept upper-cased
    ASSERT_TRUE(driveUntil([&] { return panel->channels()->visible().size() == 12; }));
    EXPECT_EQ(urlOf(panel->selected()), watched);
    wait(parental.addCustomKeyword(QStringLiteral("Deportes")));
    ASSERT_TRUE(driveUntil([&] { return panel->channels()->visible().size() == 6; }));
    EXPECT_EQ(panel->selected(), 0) << "the channel is gone: the first row";
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(panel->channelAt(i)->group, QStringLiteral("Noticias"));
    // The hidden channel no longer plays: the preview moved to the first row.
    ASSERT_TRUE(driveUntil([&] { return playback->current == urlOf(0); }));
}

TEST_F(LiveTvBodyPanelTest, TheFavouritesRowShowsTheCachedChannelsUntilTheSectionIsRead)
{
    drive(provider->loadFromString(channelPlaylist(12, QStringLiteral("Noticias"), QStringLiteral("Deportes"))));
    // The cached copy is given no id, so the id ch3 checked later shows that the row then comes
    // from the playlist's section.
    M3UEntry cached;
    cached.name = QStringLiteral("Canal 3");
    cached.url = QStringLiteral("http://srv.test/live/3.ts");
    cached.group = QStringLiteral("Noticias");
    cached.section = ContentSection::live;
    wait(user.toggleMyList(cached.url));
    wait(favorites.load());
    wait(favorites.add(cached));
    wait(user.toggleMyList(QStringLiteral("http://srv.test/live/5.ts"))); // a favourite not cached yet
    nav.enterContent();
    nav.enterBody();

    makePanel(QStringLiteral("Favoritos"));
    ASSERT_TRUE(driveUntil([&] { return panel->isSnapshot(); }));
    // Only channel 3 is in the cache. Channel 5 is a favourite too but appears once the section is
    // read.
    EXPECT_EQ(panel->channels()->visible().size(), 1);
    EXPECT_EQ(panel->viewName(), QStringLiteral("content"));
    EXPECT_EQ(panel->selectedName(), QStringLiteral("Canal 3"));

    // The section is asked for by the view and read; the filtered list replaces the snapshot.
    ASSERT_TRUE(driveUntil([&] { return panel->viewName() == QStringLiteral("content") && !panel->isSnapshot(); }));
    ASSERT_EQ(panel->channels()->visible().size(), 2);
    EXPECT_EQ(panel->channelAt(0)->id, QStringLiteral("ch3")) << "the section's own entry";
    EXPECT_EQ(panel->channelAt(1)->id, QStringLiteral("ch5"));
    // The favourites cache now holds both (shown before the section next time).
    ASSERT_TRUE(driveUntil([&] { return favorites.entriesFor(ContentSection::live).size() == 2; }));

    // Closing the screen stops the preview in a task of its own, after the screen is gone.
    const int stopsBefore = playback->stops;
    panel.reset();
    EXPECT_EQ(playback->stops, stopsBefore);
    ASSERT_TRUE(pumpUntil([&] { return playback->stops == stopsBefore + 1; }));
}

TEST_F(LiveTvBodyPanelTest, AboveThreeThousandEntriesTheFilterRunsOnAWorker)
{
    // The two sides of the limit: 3000 entries are still filtered during the activate() call, 3001
    // go to a worker.
    for (const int count : {3000, 3001}) {
        SCOPED_TRACE(count);
        loadPlaylist(count);
        makePanel(std::nullopt, false);
        panel->activate(); // the first load starts here
        if (count == 3000) {
            EXPECT_EQ(panel->channels()->visible().size(), 3000) << "filtered in place, before the call returns";
        }
        ASSERT_TRUE(pumpUntil([&] { return panel->channels()->visible().size() == count; }));
        EXPECT_EQ(panel->lastFilterOffUiThread(), count > 3000);
        EXPECT_EQ(panel->channelAt(count - 1)->url, QStringLiteral("http://srv.test/live/%1.ts").arg(count - 1));
        // The next round loads another list into the same provider, so this panel is closed first.
        panel.reset();
    }
}

TEST_F(LiveTvBodyPanelTest, TheGroupsOfALargeListAreJudgedForParentalBlocksOnAWorker)
{
    // Every channel in a group of its own, as in lists whose entries carry their tags as
    // their group (numbered with five digits: a channel alone in its group and named like
    // a year reads as a film).
    const int count = 3001;
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < count; ++i)
        body += QStringLiteral("#EXTINF:-1 group-title=\"Grupo %1\",Canal %1\nhttp://srv.test/live/%1.ts\n")
                        .arg(i, 5, 10, QLatin1Char('0'));
    drive(provider->loadFromString(body));
    drive(provider->loadSection(ContentSection::live));
    ASSERT_EQ(provider->index().live.size(), count);
    // Atomic, because the worker counts while the test's thread reads.
    struct Judged {
        std::atomic<int> all = 0;
        std::atomic<int> onUiThread = 0;
    };
    // Shared with the block test, whose copies may be held by the panel or a worker beyond this
    // scope.
    const auto judged = std::make_shared<Judged>();
    QThread *const uiThread = QThread::currentThread();
    // This is a maker of block tests, not the test itself: the inner function judges one title and
    // notes which thread it runs on.
    groupBlockTest = [judged, uiThread] {
        return [judged, uiThread](const QString &title) {
            ++judged->all;
            if (QThread::currentThread() == uiThread)
                ++judged->onUiThread;
            return title == QStringLiteral("Grupo 00007");
        };
    };
    makePanel();
    ASSERT_TRUE(pumpUntil([&] { return panel->channels()->visible().size() == count - 1; }));
    // At least, not exactly: a title may be judged more than once.
    EXPECT_GE(judged->all.load(), count) << "every group's title is judged";
    EXPECT_EQ(judged->onUiThread.load(), 0);
    EXPECT_TRUE(panel->lastFilterOffUiThread());
    // Rows 0 to 6 keep their numbers. Group 00007 is hidden, so row 7 holds channel 8 and 3000
    // rows remain.
    EXPECT_EQ(panel->channelAt(6)->url, QStringLiteral("http://srv.test/live/00006.ts"));
    EXPECT_EQ(panel->channelAt(7)->url, QStringLiteral("http://srv.test/live/00008.ts")) << "its group is hidden";
    for (int i = 0; i < count - 1; ++i)
        ASSERT_NE(panel->channelAt(i)->group, QStringLiteral("Grupo 00007"));
}

} // namespace
