// The live full-screen view's keys and actions over the shared live player (headless
// engine): tiers, Back peeling, Media Record from anywhere, the favourite toggle and
// the full-screen mark around the page; playlist titles drawn as plain text.
#include "../player_test_harness.h"

#include "playback/engine/screen_wake_lock.h"
#include "shell/ui/snack_bar_host.h"
#include "playback/live/live_fullscreen_player.h"
#include "playback/live/my_list_store.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;

// Declared at global scope, outside the anonymous namespace, so that the call in the markup test
// links to the definition that comes with the QML module.
void qml_register_types_Tesk_Player();

namespace {

// The fixture opens one live channel and lays the full-screen view over it, so each test starts
// with a current channel and the tiers hidden. Members are destroyed in reverse order: what the
// player and the view point to is declared above them and outlives both.
struct LiveFullscreenTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(PlaybackFixtures::instance().ready) << PlaybackFixtures::instance().error.toStdString();
        // The route has to exist before open() below, which fetches this path from the loopback
        // server.
        harness.server.on("GET", QStringLiteral("/a.ts"), transportStreamReply());
        LiveChannelPlayer::Services services;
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
        // Waits until open() has finished, so the view is built over a player that already has its
        // channel.
        tesk::testing::waitFor(live->open(channel));
        view = std::make_unique<LiveFullscreenPlayer>(live.get(), LiveFullscreenPlayer::Services{&myList, &snacks});
    }
    void TearDown() override
    {
        // The view goes first because it holds a plain pointer to the player; the player is then
        // disposed while the services it was given still exist.
        view.reset();
        live->dispose();
    }
    // Sends a key press, never a release; `repeat` marks it as the auto-repeat of a held key. The
    // result tells whether the view used the key.
    bool key(int k, bool repeat = false) { return view->handleKey(KeyInput::classify(k, true, repeat)); }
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
    // Counts close requests, so the test can tell an Escape that only peels a tier from the one
    // that leaves the page.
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
    // There are two actions, at indexes 0 and 1. The first Right moves from 0 to 1 and the second
    // stays at 1 instead of wrapping round to 0.
    EXPECT_TRUE(key(Qt::Key_Right)); // the last stays focused
    EXPECT_EQ(view->focusIndex(), 1);
    EXPECT_TRUE(key(Qt::Key_A)); // visible: swallowed
    // Each Escape undoes one step: secondary to primary, with the focus back at 0, then primary to
    // hidden. Only the third, pressed with nothing left to hide, asks to close.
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
    // One key does two things from the hidden state: it starts the recording and opens the
    // secondary tier with the focus on index 0. The Return further down therefore lands on the
    // record button and stops the recording.
    EXPECT_TRUE(key(Qt::Key_MediaRecord));
    EXPECT_EQ(view->tierText(), QStringLiteral("secondary"));
    EXPECT_EQ(view->focusIndex(), 0);
    // The recording starts asynchronously, so the label, which reads "Detener" only while
    // recording, is checked after this wait.
    ASSERT_TRUE(waitUntil([&] { return live->isRecording(); }));
    EXPECT_EQ(labels(), (QStringList{"Detener", "Favoritos"}));
    EXPECT_TRUE(key(Qt::Key_Return));
    ASSERT_TRUE(waitUntil([&] { return !live->isRecording(); }));
    // Only the start of the message is compared. The file name is built from the title with its
    // space turned into an underscore, so "Canal A" gives "live_Canal_A_", and what follows is
    // left open.
    EXPECT_TRUE(waitUntil([&] { return snacks.text().startsWith(QStringLiteral("Grabación guardada en este dispositivo: live_Canal_A_")); }))
            << qPrintable(snacks.text());
}

TEST_F(LiveFullscreenTest, TheFavouriteButtonTogglesTheUsersList)
{
    // From hidden, two Downs reach the secondary tier with the focus at 0, and Right moves it to
    // 1, the favourite button.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    EXPECT_TRUE(key(Qt::Key_Return));
    // The message is the sign that the toggle has finished; the list and the labels are read only
    // after it.
    ASSERT_TRUE(waitUntil([&] { return snacks.text() == QStringLiteral("★ Añadido a Favoritos"); }));
    EXPECT_TRUE(myList.isInMyList(live->current()->url));
    EXPECT_EQ(labels(), (QStringList{"Grabar", "En Favoritos"}));
    EXPECT_TRUE(key(Qt::Key_Return, true)); // a repeat activates again
    // This text differs from the first message, so the wait cannot pass on the one still showing
    // from the first toggle.
    ASSERT_TRUE(waitUntil([&] { return snacks.text() == QStringLiteral("Quitado de Favoritos"); }));
    EXPECT_FALSE(myList.isInMyList(live->current()->url));
}

TEST_F(LiveFullscreenTest, OpeningMarksThePlayerFullScreenUntilThePageCloses)
{
    PageHost host(nullptr);
    bool finished = false;
    // The coroutine takes its pointers as parameters, which are copied into its frame. Captures
    // would stay in the lambda object and be valid only as long as that object.
    auto run = [](PageHost *h, LiveChannelPlayer *p, bool *done) -> QCoro::Task<> {
        co_await LiveFullscreenPlayer::open(h, p);
        *done = true;
    };
    // A QCoro task runs at once up to its first suspension, so the full-screen mark and the page
    // can be checked on the next lines without running the event loop. `finished` turns true only
    // when the awaited open() returns, after the page is popped.
    auto task = run(&host, live.get(), &finished);
    EXPECT_TRUE(live->isFullscreen());
    ASSERT_TRUE(host.top());
    EXPECT_TRUE(host.requestPop());
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_FALSE(live->isFullscreen());
    EXPECT_TRUE(live->hasCurrent()); // the stream goes on for the preview
}

// A channel title and group from a playlist are drawn as text, never read as markup
// (an <img> in a title would fetch a remote image): the preview and the full-screen
// header.
TEST_F(LiveFullscreenTest, MarkupInAChannelsTitleAndGroupIsShownAsText)
{
    // One string serves as both title and group, so a single comparison further down finds every
    // label that shows either.
    const QString marked = QStringLiteral("<b>Canal</b> <img src=\"http://127.0.0.1:9/x.png\">");
    harness.server.on("GET", QStringLiteral("/b.ts"), transportStreamReply());
    PlayableSource channel = harness.sourceAt(QStringLiteral("/b.ts"), marked);
    channel.isLive = true;
    channel.groupTitle = marked;
    // The view was built over the first channel. It reads the title through the player, so it
    // follows this second channel without being made again.
    tesk::testing::waitFor(live->open(channel));
    ASSERT_EQ(view->title(), marked);
    key(Qt::Key_Menu); // the header shows title and group

    qml_register_types_Tesk_Player();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent preview(&engine);
    preview.setData("import QtQuick\nimport Tesk.Player\nLivePreviewPlayerHero { width: 640; height: 360 }\n", QUrl());
    // The player is passed as an initial property, so it is set before the component's bindings
    // are first evaluated.
    std::unique_ptr<QObject> previewView(
            preview.createWithInitialProperties({{QStringLiteral("player"), QVariant::fromValue(live.get())}}));
    ASSERT_TRUE(previewView) << qPrintable(preview.errorString());
    QQmlComponent fullscreen(&engine, view->view());
    std::unique_ptr<QObject> fullscreenView(
            fullscreen.createWithInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(view.get())}}));
    ASSERT_TRUE(fullscreenView) << qPrintable(fullscreen.errorString());

    QList<QQuickItem *> items = previewView->findChildren<QQuickItem *>();
    items += fullscreenView->findChildren<QQuickItem *>();
    int shown = 0;
    for (QQuickItem *item : std::as_const(items)) {
        // The item is matched by class name because QQuickText belongs to Qt's private headers.
        // Other texts in the two views are skipped.
        if (!item->inherits("QQuickText") || item->property("text").toString() != marked)
            continue;
        ++shown;
        // 0 is Text.PlainText. The default, Text.AutoText, would guess from the content and could
        // render this title as markup.
        EXPECT_EQ(item->property("textFormat").toInt(), 0) << "Text.PlainText";
    }
    // Two views with two labels each make 4. Without this count the loop would also pass if no
    // label had matched.
    EXPECT_EQ(shown, 4) << "the preview's and the header's title and group";
}
