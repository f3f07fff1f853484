// Stalls and broken streams after playback started: the 12-second rule, the reconnect
// attempts of PlaybackRecovery and their outcome.
//
// Time: libmpv plays in real time, while the controller's timers run on a manual
// clock. Each test waits in real time (pumping the event loop) for what the engine
// does, and moves the manual clock forward for the controller's waits, so the
// 12-second rule, the 2/5/10-second pauses and two minutes offline take no wall time.
#include "support/live_stream_server.h"
#include "player_test_harness.h"

#include "platform/i18n/app_strings.h"
#include "platform/async/clock.h"
#include "support/log_capture.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;
using namespace std::chrono_literals;

namespace {

using Answer = LiveStreamServer::Answer;

struct RecoveryFlowTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(PlaybackFixtures::instance().ready) << PlaybackFixtures::instance().error.toStdString();
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        LogCapture::clear();
    }
    void TearDown() override { AppStrings::setCurrentLocale(QStringLiteral("en")); }

    static qint64 secondsOfStream(int seconds)
    {
        return seconds * PlaybackFixtures::instance().transportStreamBytesPerSecond();
    }

    PlayableSource channel() const
    {
        PlayableSource source;
        source.url = stream.url();
        source.title = QStringLiteral("Canal 1");
        source.headers = PlayableSource::headersFromAttributes(source.url);
        source.isLive = true;
        return source;
    }

    // Opens the channel and waits until the engine runs dry and buffers.
    void playUntilItStalls()
    {
        VodPlayerController &player = harness.make();
        tesk::testing::waitFor(player.initPlayer(channel()));
        ASSERT_EQ(player.state(), PlaybackState::playing);
        ASSERT_TRUE(waitUntil([&] { return player.state() == PlaybackState::buffering; }, 15'000));
        ASSERT_EQ(stream.requestCount(), 1);
    }

    ScopedManualClock clock; // before the harness: the controller's timers run on it
    PlayerHarness harness;
    LiveStreamServer stream{PlaybackFixtures::instance().transportStream,
                            PlaybackFixtures::instance().transportStreamBytesPerSecond()};
};

} // namespace

TEST_F(RecoveryFlowTest, TwelveSecondsOfBufferingReopenTheStreamAndConfirmedPlaybackEndsRecovery)
{
    stream.setAnswers({Answer{200, secondsOfStream(3)}, Answer{}});
    playUntilItStalls();
    VodPlayerController &player = harness.controller();

    clock->advance(11'900);
    EXPECT_EQ(player.recovery().state(), PlaybackRecoveryState::idle);
    clock->advance(100);
    EXPECT_EQ(LogCapture::linesContaining(QStringLiteral("PLAYER stall 12s → reconectando")).size(), 1);
    EXPECT_EQ(player.recovery().state(), PlaybackRecoveryState::waiting);
    EXPECT_EQ(player.recoveryStatus(), QStringLiteral("Reconectando… (1/3)"));

    clock->advance(2'000);
    // Once the stream's server has answered the connection that probes it.
    ASSERT_TRUE(waitUntil([&] { return player.recovery().state() == PlaybackRecoveryState::reconnecting; }));
    ASSERT_TRUE(waitUntil([&] { return stream.requestCount() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return player.state() == PlaybackState::playing && player.isPlaying(); }));
    EXPECT_EQ(stream.userAgents().last(), PlayableSource::defaultUserAgent().toUtf8());

    // Five seconds of moving position confirm playback.
    const auto resumedAt = player.position();
    ASSERT_TRUE(waitUntil([&] { return player.position() > resumedAt + 300ms; }));
    clock->advance(5'000);
    EXPECT_EQ(player.recovery().state(), PlaybackRecoveryState::idle);
    EXPECT_TRUE(player.recoveryStatus().isEmpty());
    EXPECT_FALSE(player.connectionLost());
}

TEST_F(RecoveryFlowTest, AServerThatStaysDownGetsThreeAttemptsThenTheServerDownText)
{
    stream.setAnswers({Answer{200, secondsOfStream(3)}, Answer{503}});
    playUntilItStalls();
    VodPlayerController &player = harness.controller();
    clock->advance(12'000);

    const qint64 pauses[] = {2'000, 5'000, 10'000};
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(waitUntil([&] {
            return player.recovery().state() == PlaybackRecoveryState::waiting && player.recovery().attempt() == attempt;
        }));
        // Nothing is tried before the pause is over: the pause's end would start the
        // reconnect at once, within the advance, or from an event it posted.
        clock->advance(pauses[attempt - 1] - 1);
        ASSERT_TRUE(deliverPostedEvents());
        EXPECT_EQ(player.recovery().state(), PlaybackRecoveryState::waiting);
        EXPECT_EQ(stream.requestCount(), attempt);
        clock->advance(1);
        ASSERT_TRUE(waitUntil([&] { return stream.requestCount() == attempt + 1; }));
    }
    ASSERT_TRUE(waitUntil([&] { return player.recovery().state() == PlaybackRecoveryState::failed; }));
    EXPECT_EQ(player.state(), PlaybackState::error);
    EXPECT_TRUE(player.connectionLost());
    EXPECT_EQ(player.errorMessage(), QStringLiteral("El canal no responde.\nEl servidor de tu proveedor puede estar caído."));
    EXPECT_EQ(LogCapture::linesContaining(QStringLiteral("PLAYER reconexión agotada (offline=false)")).size(), 1);
}

TEST_F(RecoveryFlowTest, TwoMinutesWithoutInternetEndInTheOfflineText)
{
    stream.setAnswers({Answer{200, secondsOfStream(3)}});
    playUntilItStalls();
    VodPlayerController &player = harness.controller();
    harness.network.online = false;
    const int probesBefore = harness.network.probes;

    clock->advance(12'000);
    EXPECT_EQ(player.recovery().state(), PlaybackRecoveryState::offline);
    EXPECT_EQ(player.recoveryStatus(), QStringLiteral("Sin conexión a internet. Reintentando…"));
    clock->advance(24 * 5'000 - 1);
    EXPECT_EQ(player.recovery().state(), PlaybackRecoveryState::offline);
    clock->advance(1);
    EXPECT_EQ(harness.network.probes - probesBefore, 25);
    EXPECT_EQ(player.state(), PlaybackState::error);
    EXPECT_TRUE(player.connectionLost());
    EXPECT_EQ(player.errorMessage(), QStringLiteral("Sin conexión a internet.\nComprueba tu red y vuelve a intentarlo."));
    EXPECT_EQ(stream.requestCount(), 1); // nothing was reopened while offline
}

TEST_F(RecoveryFlowTest, BufferingThatEndsWithinTwelveSecondsStartsNoRecovery)
{
    // Two seconds of stream, then nothing for three seconds: the engine runs dry for
    // a moment, then the rest arrives.
    stream.setAnswers({Answer{200, -1, secondsOfStream(2), 3s}});
    playUntilItStalls();
    VodPlayerController &player = harness.controller();
    clock->advance(11'000);
    ASSERT_TRUE(waitUntil([&] { return player.state() == PlaybackState::playing; }));
    clock->advance(5'000);
    EXPECT_EQ(player.recovery().state(), PlaybackRecoveryState::idle);
    EXPECT_TRUE(LogCapture::linesContaining(QStringLiteral("PLAYER stall 12s")).isEmpty());
    EXPECT_EQ(stream.requestCount(), 1);
}
