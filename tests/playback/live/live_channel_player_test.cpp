// The app-wide live player over a headless engine and loopback stream servers: its
// open queue, invalid and failing addresses, the reconnect loop, recordings that end
// when the channel changes, and disposal with an open that never completes.
#include "../player_test_harness.h"

#include "platform/i18n/app_strings.h"
#include "playback/engine/screen_wake_lock.h"
#include "playback/live/live_channel_player.h"
#include "support/full_disk.h"
#include "support/live_stream_server.h"
#include "support/qstring_printer.h"
#include "support/second_process.h"
#include "support/wait.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdio>

using namespace tesk;
using namespace tesk::testing;
using namespace std::chrono_literals;

namespace {

struct LiveTest : ::testing::Test {
    void SetUp() override
    {
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        ASSERT_TRUE(PlaybackFixtures::instance().ready) << PlaybackFixtures::instance().error.toStdString();
        const QByteArray &ts = PlaybackFixtures::instance().transportStream;
        harness.server.on("GET", QStringLiteral("/a.ts"), Reply::withBody(ts, "video/mp2t").delayed(2s));
        harness.server.on("GET", QStringLiteral("/b.ts"), Reply::withBody(ts, "video/mp2t"));
        harness.server.on("GET", QStringLiteral("/c.ts"), Reply::withBody(ts, "video/mp2t"));
        harness.server.on("GET", QStringLiteral("/never.ts"), Reply::withBody(ts, "video/mp2t").delayed(1h));
        harness.server.onSequence("GET", QStringLiteral("/refused-once.ts"),
                                  {Reply::statusOnly(403), Reply::withBody(ts, "video/mp2t")});
    }
    void TearDown() override
    {
        AppStrings::setCurrentLocale(QStringLiteral("en"));
        if (live)
            live->dispose();
        live.reset();
    }
    LiveChannelPlayer &make()
    {
        LiveChannelPlayer::Services services;
        services.engine.videoOutput = QStringLiteral("null");
        services.engine.audioOutput = QStringLiteral("null");
        services.preferences = &harness.preferences;
        services.recordings = &harness.recordings;
        services.reachability = &harness.network;
        services.wakeLock = &wakeLock;
        live = std::make_unique<LiveChannelPlayer>(services);
        return *live;
    }
    PlayableSource channel(const QString &path, const QString &title = QStringLiteral("Canal"))
    {
        PlayableSource source = harness.sourceAt(path, title);
        source.isLive = true;
        return source;
    }
    int gets(const QString &path) { return int(harness.server.requestsTo(path).size()); }
    // Plays the channel `server` sends, on air for as long as the test runs.
    bool playOnAir(LiveChannelPlayer &player, const LiveStreamServer &server, const QString &title)
    {
        PlayableSource onAir = channel(QStringLiteral("/b.ts"), title);
        onAir.url = server.url();
        tesk::testing::waitFor(player.open(onAir));
        return waitUntil([&] { return player.isPlaying(); });
    }
    QString idle() { return live->player() ? live->player()->mpvPropertyTextWaiting(QStringLiteral("idle-active")) : QString(); }

    std::unique_ptr<ScopedManualClock> manualClock;
    PlayerHarness harness;
    ScreenWakeLock wakeLock{nullptr};
    std::unique_ptr<LiveChannelPlayer> live;
};

struct LiveOnManualClock : LiveTest {
    LiveOnManualClock() { manualClock = std::make_unique<ScopedManualClock>(); }
    ManualClock &clock() { return manualClock->clock; }
};

QCoro::Task<> openAndCount(LiveChannelPlayer *player, PlayableSource source, int *done)
{
    co_await player->open(std::move(source));
    ++*done;
}

} // namespace

TEST_F(LiveTest, OnlyTheRunningOpenAndTheNewestReachTheEngine)
{
    LiveChannelPlayer &player = make();
    int done = 0;
    auto a = openAndCount(&player, channel(QStringLiteral("/a.ts")), &done);
    ASSERT_TRUE(waitUntil([&] { return gets(QStringLiteral("/a.ts")) == 1; }));
    auto b = openAndCount(&player, channel(QStringLiteral("/b.ts")), &done);
    auto c = openAndCount(&player, channel(QStringLiteral("/c.ts")), &done);
    EXPECT_TRUE(player.isLoading());
    ASSERT_TRUE(waitUntil([&] { return done == 3; }));
    EXPECT_EQ(gets(QStringLiteral("/b.ts")), 0);
    EXPECT_GE(gets(QStringLiteral("/c.ts")), 1);
    EXPECT_EQ(player.current()->url, channel(QStringLiteral("/c.ts")).url);
    EXPECT_TRUE(waitUntil([&] { return player.isPlaying(); }));
    EXPECT_FALSE(player.error().has_value());
    EXPECT_EQ(wakeLock.holders(), 1);
}

TEST_F(LiveTest, StopWhileAnOpenHangsLeavesTheEngineIdleAndTheNextOpenPlays)
{
    LiveChannelPlayer &player = make();
    int done = 0;
    auto never = openAndCount(&player, channel(QStringLiteral("/never.ts")), &done);
    ASSERT_TRUE(waitUntil([&] { return gets(QStringLiteral("/never.ts")) == 1; }));
    tesk::testing::waitFor(player.stop());
    EXPECT_TRUE(waitUntil([&] { return done == 1; }));
    EXPECT_FALSE(player.current().has_value());
    EXPECT_FALSE(player.isLoading());
    EXPECT_TRUE(waitUntil([&] { return idle() == QStringLiteral("yes"); }));
    EXPECT_EQ(wakeLock.holders(), 0);

    auto hang = openAndCount(&player, channel(QStringLiteral("/never.ts")), &done);
    ASSERT_TRUE(waitUntil([&] { return gets(QStringLiteral("/never.ts")) == 2; }));
    tesk::testing::waitFor(player.open(channel(QStringLiteral("/b.ts"))));
    EXPECT_TRUE(waitUntil([&] { return done == 2; }));
    EXPECT_TRUE(waitUntil([&] { return player.isPlaying(); }));
    EXPECT_EQ(player.current()->url, channel(QStringLiteral("/b.ts")).url);
}

TEST_F(LiveTest, TheSameChannelIsNotReopenedAndAnInvalidOneStopsTheEngine)
{
    LiveChannelPlayer &player = make();
    tesk::testing::waitFor(player.open(channel(QStringLiteral("/b.ts"))));
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying(); }));
    const int before = gets(QStringLiteral("/b.ts"));
    QSignalSpy changes(&player, &LiveChannelPlayer::changed);
    tesk::testing::waitFor(player.open(channel(QStringLiteral("/b.ts"))));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(gets(QStringLiteral("/b.ts")), before);

    PlayableSource ftp = channel(QStringLiteral("/b.ts"));
    ftp.url = QStringLiteral("ftp://x");
    tesk::testing::waitFor(player.open(ftp));
    EXPECT_EQ(player.errorText(), QStringLiteral("Este canal no tiene un enlace reproducible."));
    EXPECT_TRUE(waitUntil([&] { return idle() == QStringLiteral("yes"); }));
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(LiveTest, ARefusedFirstAttemptIsRetriedAsTheMediaPlayer)
{
    LiveChannelPlayer &player = make();
    tesk::testing::waitFor(player.open(channel(QStringLiteral("/refused-once.ts"))));
    const auto requests = harness.server.requestsTo(QStringLiteral("/refused-once.ts"));
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests[0].header("User-Agent"), PlayableSource::defaultUserAgent().toUtf8());
    EXPECT_EQ(requests[1].header("User-Agent"), QByteArray("VLC/3.0.9 LibVLC/3.0.9"));
    EXPECT_FALSE(player.error().has_value());
    EXPECT_TRUE(waitUntil([&] { return player.isPlaying(); }));
}

TEST_F(LiveTest, OpeningAnotherChannelEndsTheRecordingOfTheFirst)
{
    LiveStreamServer a(PlaybackFixtures::instance().transportStream,
                       PlaybackFixtures::instance().transportStreamBytesPerSecond(), LiveStreamServer::Ending::never);
    LiveChannelPlayer &player = make();
    ASSERT_TRUE(playOnAir(player, a, QStringLiteral("Uno")));
    const auto path = tesk::testing::waitFor(player.startRecording());
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith(QStringLiteral("live_Uno_")));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(*path).size() > 300'000; }, 20'000));

    tesk::testing::waitFor(player.open(channel(QStringLiteral("/c.ts"), QStringLiteral("Dos"))));
    EXPECT_FALSE(player.isRecording());
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying(); }));
    const qint64 size = QFileInfo(*path).size();
    // A second of the new channel played: a recording still running would have grown.
    const auto playedSeconds = [&] {
        return player.player()->mpvPropertyTextWaiting(QStringLiteral("time-pos")).toDouble();
    };
    const double from = playedSeconds();
    ASSERT_TRUE(waitUntil([&] { return playedSeconds() >= from + 1.0; }, 20'000)) << "the next channel stands still";
    EXPECT_EQ(QFileInfo(*path).size(), size);
    EXPECT_EQ(probeFormatName(*path), QStringLiteral("mpegts"));
    a.stop();
}

// A channel's recording whose disk fills ends at once and says so, in the user's
// language, with what it kept; the kept file is a whole stream.
TEST_F(LiveTest, ARecordingWhoseDiskFillsEndsWithItsNotice)
{
    LiveStreamServer a(PlaybackFixtures::instance().transportStream,
                       PlaybackFixtures::instance().transportStreamBytesPerSecond(), LiveStreamServer::Ending::never);
    LiveChannelPlayer &player = make();
    ASSERT_TRUE(playOnAir(player, a, QStringLiteral("Uno")));
    QSignalSpy ended(&player, &LiveChannelPlayer::recordingEnded);
    std::optional<QString> path;
    {
        FullDisk full(harness.recordings.folderPath(), 600'000);
        path = tesk::testing::waitFor(player.startRecording());
        ASSERT_TRUE(path.has_value());
        ASSERT_TRUE(waitUntil([&] { return ended.count() > 0; }, 60'000)) << "the recording went on writing nothing";
        EXPECT_FALSE(player.isRecording());
    }
    ASSERT_EQ(ended.count(), 1);
    const QString text = ended.first().first().toString();
    const QString fileName = QFileInfo(*path).fileName();
    EXPECT_TRUE(text.startsWith(QStringLiteral("El disco está lleno: la grabación se detuvo. Se guardaron ")))
            << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" KB en ") + fileName + QStringLiteral("."))) << text.toStdString();
    EXPECT_GT(QFileInfo(*path).size(), 0);
    EXPECT_EQ(probeFormatName(*path), QStringLiteral("mpegts"));
    a.stop();
}

TEST_F(LiveTest, RecordingTogglesAndNeedsAChannel)
{
    LiveChannelPlayer &player = make();
    EXPECT_FALSE(tesk::testing::waitFor(player.startRecording()).has_value());
    tesk::testing::waitFor(player.open(channel(QStringLiteral("/b.ts"))));
    const auto started = tesk::testing::waitFor(player.toggleRecording());
    ASSERT_TRUE(started.first);
    ASSERT_TRUE(started.second.has_value());
    EXPECT_EQ(tesk::testing::waitFor(player.startRecording()), started.second);
    const auto stopped = tesk::testing::waitFor(player.toggleRecording());
    EXPECT_FALSE(stopped.first);
    EXPECT_EQ(stopped.second, started.second);
    EXPECT_TRUE(waitUntil([&] { return player.player()->mpvPropertyTextWaiting(QStringLiteral("stream-record")).isEmpty(); }));
}

// Two quick Record presses make one file; a zap while a recording starts records
// nothing, under neither name, then or while the next channel plays on (the engine's
// demuxers take the recording's end in their own time). The channel comes at its own
// pace, as live ones do: the engine records what it reads from the stream after the
// start, and a whole file served at once would already be read to its end. It stays
// on air however slowly the test runs: a stream that ended after its 20 s would set the
// player reconnecting (or giving up) in the middle of the steps on a busy machine.
TEST_F(LiveTest, ARecordingStartsOnceAndAZapDuringItsStartAbandonsIt)
{
    LiveStreamServer stream(PlaybackFixtures::instance().transportStream,
                            PlaybackFixtures::instance().transportStreamBytesPerSecond(),
                            LiveStreamServer::Ending::never);
    // Each step waits for its event as long as the machine needs (the run's own time-out
    // is the bound): on a busy machine a step took over a minute, past the usual bounds.
    constexpr int kPatient = 240'000;
    LiveChannelPlayer &player = make();
    PlayableSource uno = channel(QStringLiteral("/b.ts"), QStringLiteral("Uno"));
    uno.url = stream.url();
    tesk::testing::waitFor(player.open(uno), kPatient);
    const auto files = [this] {
        return QDir(harness.recordings.folderPath()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    };
    auto first = player.startRecording();
    auto second = player.startRecording();
    const auto started = tesk::testing::waitFor(std::move(first), kPatient);
    const auto again = tesk::testing::waitFor(std::move(second), kPatient);
    ASSERT_TRUE(started.has_value()) << "the first press started no recording";
    EXPECT_FALSE(again.has_value()) << "the second press started a second recording";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(*started).size() > 0; }, kPatient)) << "the recording writes nothing";
    EXPECT_EQ(files().size(), 1) << files().join(u',').toStdString();
    tesk::testing::waitFor(player.stopRecording(), kPatient);

    auto starting = player.startRecording();
    tesk::testing::waitFor(player.open(channel(QStringLiteral("/c.ts"), QStringLiteral("Dos"))), kPatient);
    EXPECT_FALSE(tesk::testing::waitFor(std::move(starting), kPatient).has_value()) << "the start survived the zap";
    EXPECT_FALSE(player.isRecording());
    EXPECT_EQ(files(), QStringList{QFileInfo(*started).fileName()}) << "the abandoned start left its file";
    EXPECT_TRUE(waitUntil([&] { return player.player()->mpvPropertyTextWaiting(QStringLiteral("stream-record")).isEmpty(); }, kPatient))
            << "the engine still records";
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying(); }, kPatient)) << "the next channel does not play";
    const auto playedSeconds = [&] {
        return player.player()->mpvPropertyTextWaiting(QStringLiteral("time-pos")).toDouble();
    };
    const double from = playedSeconds();
    ASSERT_TRUE(waitUntil([&] { return playedSeconds() >= from + 1.0; }, kPatient)) << "the next channel stands still";
    EXPECT_EQ(files(), QStringList{QFileInfo(*started).fileName()}) << "the abandoned start's file came back";
    stream.stop();
}

TEST_F(LiveOnManualClock, TwelveSecondsOfBufferingStartTheReconnectLoop)
{
    LiveStreamServer stream(PlaybackFixtures::instance().transportStream,
                            PlaybackFixtures::instance().transportStreamBytesPerSecond());
    stream.setAnswers({LiveStreamServer::Answer{200, 400'000}, LiveStreamServer::Answer{}});
    LiveChannelPlayer &player = make();
    PlayableSource source = channel(QStringLiteral("/x"));
    source.url = stream.url();
    auto opening = player.open(source);
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying() && !player.isLoading(); }, 20'000));
    // The stream stops sending: the engine buffers; 12 s later the loop starts.
    ASSERT_TRUE(waitUntil([&] { return player.isLoading(); }, 30'000));
    clock().advance(11'000);
    EXPECT_FALSE(player.recoveryMessage().has_value());
    clock().advance(1'100);
    EXPECT_EQ(player.recoveryText(), QStringLiteral("Reconectando… (1/3)"));
    const int before = stream.requestCount();
    ASSERT_TRUE(waitUntil([&] {
        clock().advance(100);
        return stream.requestCount() > before;
    }, 20'000));
    stream.stop();
}

TEST_F(LiveOnManualClock, DisposingWithAnOpenThatNeverEndsReleasesTheEngineAfterFiveSeconds)
{
    LiveChannelPlayer &player = make();
    auto never = player.open(channel(QStringLiteral("/never.ts")));
    ASSERT_TRUE(waitUntil([&] { return gets(QStringLiteral("/never.ts")) == 1; }));
    QPointer<MpvPlayer> engine(player.player());
    player.dispose();
    EXPECT_FALSE(player.player());
    clock().advance(4'000);
    // Whatever the 4 s let run has run, a deferred deletion included.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(engine.isNull());
    clock().advance(1'200);
    EXPECT_TRUE(waitUntil([&] { return engine.isNull(); }));
    EXPECT_EQ(wakeLock.holders(), 0);
}

// The program ends within the five seconds a disposed player's engine is given to
// finish its open: the engine is released then, instead of staying with a wait parked
// on a clock that no longer runs. The second process ends right after the disposal
// and prints when the engine goes.
TEST_F(LiveTest, AnEngineGivenTimeAtDisposalIsReleasedWhenTheProgramEnds)
{
    QByteArray output;
    ASSERT_TRUE(secondProcessPasses(QStringLiteral("LiveTest.DisposalJustBeforeTheEndInASecondProcess"),
                                    "TESK_DISPOSAL_AT_END", QStringLiteral("1"), &output));
    EXPECT_TRUE(output.contains("engine released")) << output.toStdString();
}

TEST_F(LiveTest, DisposalJustBeforeTheEndInASecondProcess)
{
    if (!qEnvironmentVariableIsSet("TESK_DISPOSAL_AT_END"))
        GTEST_SKIP() << "the second process of AnEngineGivenTimeAtDisposalIsReleasedWhenTheProgramEnds";
    LiveChannelPlayer &player = make();
    auto never = player.open(channel(QStringLiteral("/never.ts")));
    ASSERT_TRUE(waitUntil([&] { return gets(QStringLiteral("/never.ts")) == 1; }));
    QObject::connect(player.player(), &QObject::destroyed, [] {
        std::printf("engine released\n");
        std::fflush(stdout);
    });
    player.dispose();
}
