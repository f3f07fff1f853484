// A film whose server goes away in the middle: the reconnection waits for it, the
// place the user had reached is what a save stores meanwhile, and playback comes back
// there, not at the start, however the reopens on the way left the engine.
//
// Time: libmpv plays and reconnects in real time, while the controller's timers run on
// a manual clock that the test moves forward, so outages of a minute take no wall time.
#include "player_test_harness.h"

#include "content/history/entry_ids.h"
#include "platform/async/clock.h"
#include "support/log_capture.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace tesk;
using namespace tesk::testing;
using namespace std::chrono_literals;

namespace {

struct FilmOutageTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(PlaybackFixtures::instance().ready) << PlaybackFixtures::instance().error.toStdString();
        LogCapture::clear();
    }

    static const QByteArray &film() { return PlaybackFixtures::instance().film; }
    // The film's bytes up to about 12 of its 60 seconds.
    static qsizetype twelveSeconds() { return film().size() / 5; }
    static bool fromTheStart(const RecordedRequest &request)
    {
        const QByteArray range = request.header("Range");
        return range.isEmpty() || range == "bytes=0-";
    }
    static Reply wholeFilm(const RecordedRequest &request)
    {
        return Reply::ranged(request, film(), "video/x-matroska");
    }

    // Made once: the server that gave it its address may be down when it is asked for.
    PlayableSource source()
    {
        if (m_source.url.isEmpty()) {
            m_source.url = server->url(QStringLiteral("/film.mkv")).toString();
            m_source.title = QStringLiteral("Corte de luz");
            m_source.headers = PlayableSource::headersFromAttributes(m_source.url);
        }
        return m_source;
    }

    // Plays the film until the engine has shown what the server sent and runs dry;
    // returns where it got to.
    std::chrono::milliseconds playUntilItRunsDry()
    {
        VodPlayerController &player = harness.make();
        tesk::testing::waitFor(player.initPlayer(source()));
        EXPECT_EQ(player.state(), PlaybackState::playing);
        EXPECT_TRUE(waitUntil([&] { return player.state() == PlaybackState::buffering; }, 30'000));
        return player.position();
    }

    // Moves the manual clock on a quarter second at a time until `condition` holds.
    bool advanceUntil(const std::function<bool()> &condition, int timeoutMs = 30'000)
    {
        return waitUntil(
            [&] {
                if (condition())
                    return true;
                clock->advance(250);
                return condition();
            },
            timeoutMs);
    }

    // The position saved for the film, in whole seconds; -1 when nothing is saved.
    qint64 savedSeconds()
    {
        tesk::testing::waitFor(harness.controller().saveWatchHistory());
        tesk::testing::waitFor(harness.history->initialize());
        const auto entry = harness.history->entryFor(entryIdForSource(source()));
        return entry ? qint64(entry->position.count() / 1000) : -1;
    }

    // Waits for playback after a reopen and returns the first position it reports.
    std::chrono::milliseconds resumedAt()
    {
        VodPlayerController &player = harness.controller();
        EXPECT_TRUE(waitUntil([&] { return player.isPlaying() && player.position() > 0ms; }, 30'000));
        return player.position();
    }

    ScopedManualClock clock; // before the harness: the controller's timers run on it
    PlayerHarness harness;
    std::unique_ptr<LoopbackServer> server = std::make_unique<LoopbackServer>();

private:
    PlayableSource m_source;
};

} // namespace

TEST_F(FilmOutageTest, AServerDownLongerThanTheFallbacksIsWaitedForAndPlaybackComesBackWhereItWas)
{
    // What the engine asks from the start stops after 12 s of film; the index at the
    // end is not served, so the engine reads the film as it comes.
    server->on("GET", QStringLiteral("/film.mkv"), [](const RecordedRequest &request) {
        return fromTheStart(request) ? wholeFilm(request).stalled(twelveSeconds()) : Reply::statusOnly(404);
    });
    const std::chrono::milliseconds reached = playUntilItRunsDry();
    ASSERT_GT(reached, 8s);
    VodPlayerController &player = harness.controller();

    // The server goes down: the engine's own reconnects fail, the stream ends, and the
    // alternative user agent cannot reopen it either.
    const quint16 port = server->port();
    server.reset();
    ASSERT_TRUE(waitUntil(
        [&] { return player.recovery().state() == PlaybackRecoveryState::waiting || player.state() == PlaybackState::error; },
        60'000));
    ASSERT_EQ(player.recovery().state(), PlaybackRecoveryState::waiting) << player.errorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(LogCapture::linesContaining(QStringLiteral("PLAYER open FAIL ua=VLC/3.0.9 LibVLC/3.0.9")).size(), 1);
    EXPECT_EQ(player.state(), PlaybackState::buffering);
    // The failed reopen left the engine at the start; a save keeps the place reached.
    EXPECT_NEAR(savedSeconds(), reached.count() / 1000, 1);

    // A minute more without the server: the reconnection waits, reopening nothing
    // and keeping its attempts.
    for (int second = 1; second <= 60; ++second) {
        clock->advance(1'000);
        ASSERT_TRUE(deliverPostedEvents());
        ASSERT_EQ(player.recovery().state(), PlaybackRecoveryState::waiting) << "after " << second << " s";
    }
    EXPECT_EQ(player.recovery().attempt(), 1);
    EXPECT_FALSE(player.connectionLost());

    // The server comes back, whole.
    server = std::make_unique<LoopbackServer>(LoopbackServer::Tls::None, port);
    server->on("GET", QStringLiteral("/film.mkv"), &FilmOutageTest::wholeFilm);
    ASSERT_TRUE(advanceUntil([&] { return server->requestCount() > 0; }));
    const std::chrono::milliseconds resumed = resumedAt();
    EXPECT_GE(resumed, reached - 1500ms) << "playback should resume where it broke off, not at the start";
    EXPECT_EQ(server->requests().first().header("User-Agent"), QByteArray("VLC/3.0.9 LibVLC/3.0.9"));

    // Five seconds of playback there confirm the stream is back.
    ASSERT_TRUE(waitUntil([&] { return player.position() > resumed + 300ms; }));
    clock->advance(5'000);
    EXPECT_EQ(player.recovery().state(), PlaybackRecoveryState::idle);
    EXPECT_EQ(player.state(), PlaybackState::playing);
    EXPECT_GE(savedSeconds(), reached.count() / 1000);
}

TEST_F(FilmOutageTest, AReopenThatFailsOnTheWayDoesNotSendAStalledFilmBackToTheStart)
{
    // From the start: the first answer stops after 12 s of film and hangs, the second
    // is refused (the server is restarting), the third is whole.
    auto fromStartAnswers = std::make_shared<std::atomic<int>>(0);
    server->on("GET", QStringLiteral("/film.mkv"), [fromStartAnswers](const RecordedRequest &request) {
        if (!fromTheStart(request))
            return *fromStartAnswers >= 3 ? wholeFilm(request) : Reply::statusOnly(404);
        const int answer = ++*fromStartAnswers;
        if (answer == 1)
            return wholeFilm(request).stalled(twelveSeconds());
        return answer == 2 ? Reply::statusOnly(503) : wholeFilm(request);
    });
    const std::chrono::milliseconds reached = playUntilItRunsDry();
    ASSERT_GT(reached, 8s);
    VodPlayerController &player = harness.controller();

    // Twelve seconds of buffering start the reconnection; its first reopen is refused.
    clock->advance(12'000);
    ASSERT_EQ(LogCapture::linesContaining(QStringLiteral("PLAYER stall 12s → reconectando")).size(), 1);
    ASSERT_TRUE(advanceUntil([&] { return player.recovery().attempt() == 2; }));
    ASSERT_EQ(*fromStartAnswers, 2);
    EXPECT_NEAR(savedSeconds(), reached.count() / 1000, 1);

    ASSERT_TRUE(advanceUntil([&] { return *fromStartAnswers == 3; }));
    EXPECT_GE(resumedAt(), reached - 1500ms) << "playback should resume where it broke off, not at the start";
}
