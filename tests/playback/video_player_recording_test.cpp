// Recording the received stream into the recordings folder. Real engine and a
// live-like loopback stream; the controller's waits (the 2.2-second check, the
// 400 ms polls after a stop) run on a manual clock, which also freezes the wall
// time, so two recordings in "the same second" are certain.
#include "support/live_stream_server.h"
#include "player_test_harness.h"

#include "playback/recordings/recording_write_watch.h"
#include "support/full_disk.h"
#include "support/log_capture.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;
using namespace std::chrono_literals;

namespace {

struct RecordingTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(PlaybackFixtures::instance().ready) << PlaybackFixtures::instance().error.toStdString();
        LogCapture::clear();
    }

    PlayableSource channelAt(const LiveStreamServer &server, const QString &title) const
    {
        PlayableSource source;
        source.url = server.url();
        source.title = title;
        source.isLive = true;
        return source;
    }

    qint64 sizeOf(const QString &path) const { return QFileInfo(path).size(); }

    ScopedManualClock clock;
    PlayerHarness harness;
};

} // namespace

TEST_F(RecordingTest, RecordsTransportStreamFilesUnderDistinctNamesAndStopsWhenTheSourceChanges)
{
    const PlaybackFixtures &media = PlaybackFixtures::instance();
    LiveStreamServer stream(media.transportStream, media.transportStreamBytesPerSecond());
    clock->setWallTime(QDateTime(QDate(2024, 3, 5), QTime(21, 7, 33), Qt::LocalTime).toUTC());
    VodPlayerController &player = harness.make();
    tesk::testing::waitFor(player.initPlayer(channelAt(stream, QStringLiteral("Canal  Uno: HD!"))));
    ASSERT_EQ(player.state(), PlaybackState::playing);

    const auto first = tesk::testing::waitFor(player.startRecording());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, harness.recordings.folderPath() + QStringLiteral("/live_Canal_Uno_HD_2024-03-05T21-07-33.ts"));
    EXPECT_TRUE(player.isRecording());
    EXPECT_EQ(player.recordingPath(), first);
    // Asking again while recording gives the same file.
    EXPECT_EQ(tesk::testing::waitFor(player.startRecording()), first);
    ASSERT_TRUE(waitUntil([&] { return sizeOf(*first) > 0; })) << "nothing was written";

    const auto stopped = finish(player.toggleRecording(), &clock.clock, 400);
    ASSERT_TRUE(stopped.has_value());
    EXPECT_FALSE(stopped->first);
    EXPECT_EQ(stopped->second, first);
    EXPECT_FALSE(player.isRecording());
    EXPECT_GT(player.lastRecordingBytes(), 0);
    EXPECT_LE(player.lastRecordingBytes(), sizeOf(*first)); // the engine may still flush its last block
    EXPECT_EQ(probeFormatName(*first), QStringLiteral("mpegts"));
    EXPECT_EQ(LogCapture::linesContaining(QStringLiteral("REC start live=true → ") + *first).size(), 1);

    // A second recording of the same title within the same second must not truncate
    // the first file.
    clock->setWallTime(QDateTime(QDate(2024, 3, 5), QTime(21, 7, 33, 900), Qt::LocalTime).toUTC());
    const auto started = tesk::testing::waitFor(player.toggleRecording());
    ASSERT_TRUE(started.first);
    ASSERT_TRUE(started.second.has_value());
    const QString second = *started.second;
    EXPECT_EQ(second, harness.recordings.folderPath() + QStringLiteral("/live_Canal_Uno_HD_2024-03-05T21-07-33_2.ts"));
    ASSERT_TRUE(waitUntil([&] { return sizeOf(second) > 0; })) << "nothing was written";

    // Another source while recording: the recording ends first and its file stays.
    LiveStreamServer other(media.transportStream, media.transportStreamBytesPerSecond());
    tesk::testing::waitFor(player.switchSource(channelAt(other, QStringLiteral("Canal 2"))));
    EXPECT_FALSE(player.isRecording());
    EXPECT_FALSE(player.recordingPath().has_value());
    EXPECT_EQ(player.state(), PlaybackState::playing);
    ASSERT_TRUE(waitUntil([&] { return sizeOf(second) > 0; }, 5'000));
    EXPECT_EQ(probeFormatName(second), QStringLiteral("mpegts"));
    EXPECT_EQ(probeFormatName(*first), QStringLiteral("mpegts"));
}

// The player closed while a stop waits for the file: the stop ends with it, giving the
// file as it stands, and no poll stays parked on the clock.
TEST_F(RecordingTest, AStopWaitingForItsFileEndsWhenThePlayerCloses)
{
    const PlaybackFixtures &media = PlaybackFixtures::instance();
    LiveStreamServer stream(media.transportStream, media.transportStreamBytesPerSecond());
    VodPlayerController &player = harness.make();
    tesk::testing::waitFor(player.initPlayer(channelAt(stream, QStringLiteral("Canal 3"))));
    ASSERT_EQ(player.state(), PlaybackState::playing);
    const auto path = tesk::testing::waitFor(player.startRecording());
    ASSERT_TRUE(path.has_value());
    ASSERT_TRUE(waitUntil([&] { return sizeOf(*path) > 0; })) << "nothing was written";

    auto stopping = player.stopRecording();
    ASSERT_FALSE(stopping.isReady()) << "the stop waits for the file";
    harness.destroyController();
    ASSERT_TRUE(stopping.isReady());
    EXPECT_EQ(tesk::testing::waitFor(std::move(stopping)), path);
    const QStringList stops = LogCapture::linesContaining(QStringLiteral("REC stop path=") + *path);
    ASSERT_EQ(stops.size(), 1);
    EXPECT_FALSE(stops.first().endsWith(QStringLiteral(" bytes=0"))) << stops.first().toStdString();
}

TEST_F(RecordingTest, ASlowStreamIsNotReportedAsNotRecordingWhileTheRecorderFillsItsFirstBlock)
{
    const PlaybackFixtures &media = PlaybackFixtures::instance();
    LiveStreamServer stream(media.slowAudioStream, media.slowAudioBytesPerSecond());
    VodPlayerController &player = harness.make();
    QStringList warnings;
    QObject::connect(&player, &VodPlayerController::recordingWarning,
                     [&warnings](const QString &text) { warnings.append(text); });
    PlayableSource station = channelAt(stream, QStringLiteral("Radio lenta"));
    station.isLive = false;
    station.isRadio = true;
    tesk::testing::waitFor(player.initPlayer(station));
    ASSERT_EQ(player.state(), PlaybackState::playing);
    const auto path = tesk::testing::waitFor(player.startRecording());
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith(QStringLiteral("vod_Radio_lenta_")));

    // The check counts what came in by the engine's reported input rate: let it report one.
    ASSERT_TRUE(waitUntil([&] {
        const QVariantMap cache = player.player()->observedValue(QStringLiteral("demuxer-cache-state")).toMap();
        return cache.value(QStringLiteral("raw-input-rate")).toDouble() > 0;
    }));
    ASSERT_EQ(sizeOf(*path), 0) << "the first block is already full: the stream is not slow enough";
    clock->advance(2'200);
    ASSERT_EQ(LogCapture::linesContaining(QStringLiteral("REC early-check bytes=")).size(), 1);
    EXPECT_TRUE(warnings.isEmpty());

    // Still nothing written after twenty seconds: now it is reported, and recording
    // goes on.
    clock->advance(20'000);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings.first(), QStringLiteral("Este stream no está escribiendo la grabación. Suele funcionar en "
                                               "canales EN VIVO; VOD a veces no lo permite."));
    EXPECT_TRUE(player.isRecording());
}

// A recording whose disk fills is ended at once, whether the engine reports the writes
// it could not make or says nothing (then the file that stopped growing on a disk
// without room tells): the user hears that the disk is full and how much was kept, the
// recording does not go on writing nothing, and the kept file is a whole stream.
TEST_F(RecordingTest, ADiskThatFillsEndsTheRecordingWithItsNoticeAndTheKeptFilePlays)
{
    struct Case {
        const char *name;
        bool engineSays;
    };
    for (const Case c : {Case{"the engine reports its failed writes", true}, Case{"the engine says nothing", false}}) {
        SCOPED_TRACE(c.name);
        const PlaybackFixtures &media = PlaybackFixtures::instance();
        LiveStreamServer stream(media.transportStream, media.transportStreamBytesPerSecond(),
                                LiveStreamServer::Ending::never);
        VodPlayerController &player = harness.make();
        QStringList warnings;
        QObject::connect(&player, &VodPlayerController::recordingWarning,
                         [&warnings](const QString &text) { warnings.append(text); });
        tesk::testing::waitFor(player.initPlayer(channelAt(stream, QStringLiteral("Canal lleno"))));
        ASSERT_EQ(player.state(), PlaybackState::playing);
        if (!c.engineSays)
            player.player()->setLogLevel(QStringLiteral("no"));
        const QString folder = harness.recordings.folderPath();
        std::optional<QString> path;
        {
            // Room for a couple of the recorder's blocks.
            FullDisk full(folder, 600'000);
            path = tesk::testing::waitFor(player.startRecording());
            ASSERT_TRUE(path.has_value());
            // The recorder's first block is written (or refused) in real time; only then
            // does virtual time pass, so the check of a recording that writes nothing
            // at all has nothing to say.
            ASSERT_TRUE(waitUntil([&] { return sizeOf(*path) > 0; }, 30'000));
            ASSERT_TRUE(waitUntil(
                    [&] {
                        if (!c.engineSays)
                            clock->advance(RecordingWriteWatch::kCheckMs);
                        return !warnings.isEmpty();
                    },
                    60'000))
                    << "the recording went on writing nothing";
            EXPECT_FALSE(player.isRecording());
            EXPECT_FALSE(player.recordingPath().has_value());
            EXPECT_TRUE(waitUntil([&] {
                return player.player()->mpvPropertyTextWaiting(QStringLiteral("stream-record")).isEmpty();
            }));
        }
        const qint64 kept = sizeOf(*path);
        EXPECT_GT(kept, 0);
        EXPECT_LE(kept, 600'000);
        EXPECT_EQ(player.lastRecordingBytes(), kept);
        ASSERT_EQ(warnings.size(), 1);
        const QString fileName = QFileInfo(*path).fileName();
        EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("The disk is full: the recording stopped. ")))
                << warnings.first().toStdString();
        EXPECT_TRUE(warnings.first().endsWith(QStringLiteral(" KB were kept in ") + fileName + QStringLiteral(".")))
                << warnings.first().toStdString();
        EXPECT_EQ(probeFormatName(*path), QStringLiteral("mpegts"));
        harness.destroyController();
    }
}

TEST(RecordingChecks, AnEmptyFileIsAFailureOnlyOnceABlockShouldHaveBeenWritten)
{
    struct Case {
        qint64 fileBytes, receivedBytes, elapsedMs;
        bool stalled;
    };
    const Case cases[] = {
        {0, 10'000, 2'200, false},        // a slow stream: the first block is not full yet
        {-2, 10'000, 2'200, false},       // the file does not even exist yet
        {0, 300'000, 2'200, true},        // a block's worth came in and nothing was written
        {-2, 262'144, 2'200, true},
        {0, 10'000, 20'000, true},        // empty for too long, whatever the rate
        {188, 10'000'000, 60'000, false}, // writing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.fileBytes) + " " + std::to_string(c.receivedBytes));
        EXPECT_EQ(VodPlayerController::recordingLooksStalled(c.fileBytes, c.receivedBytes, c.elapsedMs), c.stalled);
    }
}
