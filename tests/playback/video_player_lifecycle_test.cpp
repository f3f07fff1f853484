// The controller's life around the engine: a stream cut short (retries, then the
// reconnect loop), a film that plays to its end, and closing while an open hangs.
#include "player_test_harness.h"

#include "support/log_capture.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;
using namespace std::chrono_literals;

namespace {

struct LifecycleTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(PlaybackFixtures::instance().ready) << PlaybackFixtures::instance().error.toStdString();
        LogCapture::clear();
    }
    // Declared first so that it outlives the controller.
    std::unique_ptr<ScopedManualClock> manualClock;
    PlayerHarness harness;
};

// The manual clock keeps the controller's own waits (recovery pauses, the dispose
// wait) still while the engine works in real time.
struct LifecycleOnManualClock : LifecycleTest {
    LifecycleOnManualClock() { manualClock = std::make_unique<ScopedManualClock>(); }
    ManualClock &clock() { return manualClock->clock; }
};

} // namespace

TEST_F(LifecycleOnManualClock, AStreamCutShortIsRetriedAsTheMediaPlayerThenInSoftwareThenRecovered)
{
    // About a second of film per answer; a reconnect in the middle of the file is refused.
    const QByteArray &film = PlaybackFixtures::instance().film;
    const qsizetype cut = film.size() / 60;
    harness.server.on("GET", QStringLiteral("/cut.mkv"), [cut](const RecordedRequest &request) {
        const QByteArray range = request.header("Range");
        if (!range.isEmpty() && range != "bytes=0-")
            return Reply::statusOnly(404);
        return filmReply().cutShort(cut);
    });
    VodPlayerController &player = harness.make();
    int completed = 0;
    QObject::connect(&player, &VodPlayerController::playbackCompleted, [&completed] { ++completed; });
    tesk::testing::waitFor(player.initPlayer(harness.sourceAt(QStringLiteral("/cut.mkv"), QStringLiteral("Cut"))));
    ASSERT_EQ(player.state(), PlaybackState::playing);

    ASSERT_TRUE(waitUntil([&] { return player.recovery().state() == PlaybackRecoveryState::waiting; }, 30'000));
    EXPECT_EQ(player.state(), PlaybackState::buffering);
    EXPECT_EQ(completed, 0); // the stream was cut, it did not come to its end
    EXPECT_EQ(LogCapture::linesContaining(QStringLiteral("PLAYER engine error: stream ended before its end")).size(), 3);
    EXPECT_EQ(player.player()->mpvPropertyTextWaiting(QStringLiteral("hwdec")), QStringLiteral("no"));

    QList<QByteArray> agents;
    for (const RecordedRequest &request : harness.server.requestsTo(QStringLiteral("/cut.mkv")))
        if (request.header("Range").isEmpty() || request.header("Range") == "bytes=0-")
            agents.append(request.header("User-Agent"));
    ASSERT_EQ(agents.size(), 3);
    EXPECT_EQ(agents[0], PlayableSource::defaultUserAgent().toUtf8());
    EXPECT_EQ(agents[1], QByteArray("VLC/3.0.9 LibVLC/3.0.9"));
    EXPECT_EQ(agents[2], QByteArray("VLC/3.0.9 LibVLC/3.0.9"));
}

TEST_F(LifecycleTest, EventsOfAFileBeingRetriedAreOneFailureNotMore)
{
    // While the engine reconnects, "end reached" can flap for the same failed file;
    // the retry already under way answers it, so no second fallback is spent on it.
    harness.server.on("GET", QStringLiteral("/film.mkv"), filmReply());
    VodPlayerController &player = harness.make();
    tesk::testing::waitFor(player.initPlayer(harness.sourceAt(QStringLiteral("/film.mkv"), QStringLiteral("Flap"))));
    ASSERT_EQ(player.state(), PlaybackState::playing);
    const int requestsBefore = int(harness.server.requestsTo(QStringLiteral("/film.mkv")).size());

    MpvPlayer *engine = player.player();
    emit engine->propertyChanged(QStringLiteral("eof-reached"), true);
    emit engine->propertyChanged(QStringLiteral("eof-reached"), false);
    emit engine->propertyChanged(QStringLiteral("eof-reached"), true);

    ASSERT_TRUE(waitUntil([&] { return harness.server.requestsTo(QStringLiteral("/film.mkv")).size() > requestsBefore; },
                          10'000));
    ASSERT_TRUE(waitUntil([&] { return player.state() == PlaybackState::playing; }, 10'000));
    EXPECT_EQ(LogCapture::linesContaining(QStringLiteral("PLAYER engine error")).size(), 1);
    EXPECT_EQ(harness.server.requestsTo(QStringLiteral("/film.mkv")).last().header("User-Agent"),
              QByteArray("VLC/3.0.9 LibVLC/3.0.9"));
    EXPECT_NE(engine->mpvPropertyTextWaiting(QStringLiteral("hwdec")), QStringLiteral("no"))
        << "the software decoder is kept for a failure of its own";
}

TEST_F(LifecycleTest, AFilmThatPlaysToItsEndIsCompleted)
{
    harness.server.on("GET", QStringLiteral("/film.mkv"), filmReply());
    VodPlayerController &player = harness.make();
    int completed = 0;
    QObject::connect(&player, &VodPlayerController::playbackCompleted, [&completed] { ++completed; });
    tesk::testing::waitFor(
        player.initPlayer(harness.sourceAt(QStringLiteral("/film.mkv"), QStringLiteral("End")).copyWith(true, 58s)));
    ASSERT_EQ(player.state(), PlaybackState::playing);
    ASSERT_TRUE(waitUntil([&] { return completed > 0; }, 10'000));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(player.state(), PlaybackState::paused);
    EXPECT_EQ(player.recovery().state(), PlaybackRecoveryState::idle);
    EXPECT_TRUE(LogCapture::linesContaining(QStringLiteral("PLAYER engine error")).isEmpty());
}

TEST(EndOfFile, OnlyTheEndOfAKnownLengthIsCompletion)
{
    struct Case {
        bool live;
        std::chrono::milliseconds position, duration;
        bool completed;
    };
    const Case cases[] = {
        {false, 59'000ms, 60'000ms, true},  {false, 57'000ms, 60'000ms, true},
        {false, 56'999ms, 60'000ms, false}, // cut a few seconds before the end
        {false, 20'000ms, 60'000ms, false}, {false, 0ms, 0ms, false}, // no known length
        {true, 60'000ms, 60'000ms, false},  // a live channel never ends
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.position.count()));
        EXPECT_EQ(VodPlayerController::endOfFileIsCompletion(c.live, c.position, c.duration), c.completed);
    }
}

TEST_F(LifecycleOnManualClock, ClosingWhileAnOpenHangsReturnsAtOnceAndReleasesTheEngineLater)
{
    harness.server.on("GET", QStringLiteral("/hang.mkv"), filmReply().delayed(std::chrono::hours(1)));
    VodPlayerController &player = harness.make();
    auto opening = player.initPlayer(harness.sourceAt(QStringLiteral("/hang.mkv"), QStringLiteral("Hang")));
    ASSERT_TRUE(harness.server.waitForRequests(1));
    QSignalSpy changes(&player, &VodPlayerController::changed);

    player.dispose();
    EXPECT_TRUE(player.isDisposed());
    EXPECT_EQ(player.player(), nullptr);
    const auto postponed = [] { return LogCapture::linesContaining(QStringLiteral("PLAYER dispose APLAZADO (open en vuelo)")); };
    clock().advance(7'999);
    ASSERT_TRUE(deliverPostedEvents()); // the end of the wait would resume the close from there
    EXPECT_TRUE(postponed().isEmpty());
    clock().advance(1);
    EXPECT_TRUE(waitUntil([&] { return postponed().size() == 1; }, 2'000));

    // The open ends when the server gives up on it; only then is the engine released.
    harness.server.stop();
    EXPECT_TRUE(waitUntil(
        [] { return !LogCapture::linesContaining(QStringLiteral("PLAYER dispose aplazado completado")).isEmpty(); }));
    tesk::testing::waitFor(std::move(opening));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(harness.server.requestsTo(QStringLiteral("/hang.mkv")).size(), 1); // no retry after closing
}
