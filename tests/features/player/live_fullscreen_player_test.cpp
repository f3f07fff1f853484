// The live full-screen view's keys and actions over the shared live player (headless
// engine): tiers, Back peeling, Media Record from anywhere, the favourite toggle and
// the full-screen mark around the page.
#include "player_test_harness.h"

#include "core/player/screen_wake_lock.h"
#include "core/ui/snack_bar_host.h"
#include "features/player/live_fullscreen_player.h"
#include "features/player/my_list_store.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;

namespace {

// Opens one live channel from the harness's local server and puts the full-screen view on top. The
// harness, wake lock, snack bar and list are declared before the player and the view, which hold
// pointers to them, and so outlive both.
struct LiveFullscreenTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(PlaybackFixtures::instance().ready) << PlaybackFixtures::instance().error.toStdString();
        // The route has to exist before open() asks for the stream.
        harness.server.on("GET", QStringLiteral("/a.ts"), transportStreamReply());
        LiveChannelPlayer::Services services;
        // Null outputs let the engine play without a window or a sound device.
        services.engine.videoOutput = QStringLiteral("null");
        services.engine.audioOutput = QStringLiteral("null");
        services.preferences = &harness.preferences;
        services.recordings = &harness.recordings;
        services.reachability = &harness.network;
        services.wakeLock = &wakeLock;
        live = std::make_unique<LiveChannelPlayer>(services);
        PlayableSource channel = harness.sourceAt(QStringLiteral("/a.ts"), QStringLiteral("Canal A"));
        channel.isLive = true;
        channel.groupTitle = QStringLiteral("Noticias");
        tesk::testing::waitFor(live->open(channel));
        view = std::make_unique<LiveFullscreenPlayer>(live.get(), LiveFullscreenPlayer::Services{&myList, &snacks});
    }
    void TearDown() override
    {
        // The view holds a plain pointer to the player, so it goes first.
        view.reset();
        live->dispose();
    }
    // Sends a key press, not a release. The result tells whether the view consumed the key.
    bool key(int k, bool repeat = false) { return view->handleKey(KeyInput::classify(k, true, repeat)); }
    // Asks the view afresh on each call, because the labels change with the recording and
    // favourite state.
    QStringList labels()
    {
        QStringList out;
        for (const PlayerAction &a : view->currentActions())
            out << a.label;
        return out;
    }

    PlayerHarness harness;
    ScreenWakeLock wakeLock{nullptr};
    SnackBarHost snacks{nullptr};
    InMemoryMyList myList;
    std::unique_ptr<LiveChannelPlayer> live;
    std::unique_ptr<LiveFullscreenPlayer> view;
};

} // namespace

TEST_F(LiveFullscreenTest, DownShowsTheTiersAndBackPeelsThemBeforeClosing)
{
    // Counts requests to close the page, so that peeling a tier can be told from closing.
    QSignalSpy closes(view.get(), &PageController::closeNow);
    EXPECT_FALSE(key(Qt::Key_A)); // hidden: passed on
    EXPECT_TRUE(key(Qt::Key_Menu));
    EXPECT_EQ(view->tierText(), QStringLiteral("primary"));
    EXPECT_EQ(view->title(), QStringLiteral("Canal A"));
    EXPECT_EQ(view->subtitle(), QStringLiteral("Noticias"));
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(view->tierText(), QStringLiteral("secondary"));
    EXPECT_EQ(view->focusIndex(), 0);
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_TRUE(key(Qt::Key_Right)); // the last stays focused
    EXPECT_EQ(view->focusIndex(), 1);
    EXPECT_TRUE(key(Qt::Key_A)); // visible: swallowed
    // Each Back undoes one step: secondary to primary with the focus back at 0, primary to hidden,
    // and from hidden a close request. The count therefore stays 0 until the third press.
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(view->tierText(), QStringLiteral("primary"));
    EXPECT_EQ(view->focusIndex(), 0);
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(view->tierText(), QStringLiteral("hidden"));
    EXPECT_EQ(closes.count(), 0);
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(closes.count(), 1);
}

TEST_F(LiveFullscreenTest, MediaRecordWhileHiddenRecordsAndShowsTheRecordButton)
{
    // Jumps from hidden straight to the secondary tier with the focus on the record button, so the
    // Return below stops the recording without any move.
    EXPECT_TRUE(key(Qt::Key_MediaRecord));
    EXPECT_EQ(view->tierText(), QStringLiteral("secondary"));
    EXPECT_EQ(view->focusIndex(), 0);
    // Recording starts and stops asynchronously, so both changes are waited for.
    ASSERT_TRUE(waitUntil([&] { return live->isRecording(); }));
    EXPECT_EQ(labels(), (QStringList{"Detener", "Favoritos"}));
    EXPECT_TRUE(key(Qt::Key_Return));
    ASSERT_TRUE(waitUntil([&] { return !live->isRecording(); }));
    // Compares just the start of the message; the channel name appears in the file name with its
    // blank turned into an underscore.
    EXPECT_TRUE(waitUntil([&] { return snacks.text().startsWith(QStringLiteral("Grabación guardada en este dispositivo: live_Canal_A_")); }))
            << qPrintable(snacks.text());
}

TEST_F(LiveFullscreenTest, TheFavouriteButtonTogglesTheUsersList)
{
    // The first Down shows the primary tier, the second the secondary one with the focus at 0, and
    // Right moves to the favourite button at 1.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    EXPECT_TRUE(key(Qt::Key_Return));
    ASSERT_TRUE(waitUntil([&] { return snacks.text() == QStringLiteral("★ Añadido a Favoritos"); }));
    // A live channel is listed under its stream address.
    EXPECT_TRUE(myList.isInMyList(live->current()->url));
    EXPECT_EQ(labels(), (QStringList{"Grabar", "En Favoritos"}));
    // The focus has not moved, so this takes the channel off the list again.
    EXPECT_TRUE(key(Qt::Key_Return, true)); // a repeat activates again
    ASSERT_TRUE(waitUntil([&] { return snacks.text() == QStringLiteral("Quitado de Favoritos"); }));
    EXPECT_FALSE(myList.isInMyList(live->current()->url));
}

TEST_F(LiveFullscreenTest, OpeningMarksThePlayerFullScreenUntilThePageCloses)
{
    PageHost host(nullptr);
    bool finished = false;
    auto run = [](PageHost *h, LiveChannelPlayer *p, bool *done) -> QCoro::Task<> {
        co_await LiveFullscreenPlayer::open(h, p);
        *done = true;
    };
    // A QCoro task runs at once up to its first suspension, so the full-screen mark can be checked
    // on the next line without running the event loop.
    auto task = run(&host, live.get(), &finished);
    EXPECT_TRUE(live->isFullscreen());
    ASSERT_TRUE(host.top());
    // Closing the page resumes the suspended open(), which lets run() set finished; the mark is
    // gone by then.
    EXPECT_TRUE(host.requestPop());
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_FALSE(live->isFullscreen());
    EXPECT_TRUE(live->hasCurrent()); // the stream goes on for the preview
}
