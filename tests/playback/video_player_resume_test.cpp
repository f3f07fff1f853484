// Resume from the watch history and saving the watch position. Real engine and
// loopback server; the system clock (the waits involved are short).
#include "player_test_harness.h"

#include "content/history/entry_ids.h"
#include "support/log_capture.h"
#include "support/qstring_printer.h"
#include "support/sqlite_cli.h"
#include "support/wait.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;
using namespace std::chrono_literals;

namespace {

// Serves one film under one URL for each title played here, so the history entries of a test are
// kept apart by title: two sources with the same title would share a saved position. The harness
// owns the history and outlives the controller, which lets a test close the player and then read
// what was saved.
struct ResumeTest : ::testing::Test {
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs without its media.
        ASSERT_TRUE(PlaybackFixtures::instance().ready) << PlaybackFixtures::instance().error.toStdString();
        harness.server.on("GET", QStringLiteral("/film.mkv"), filmReply());
    }

    PlayableSource film(const QString &title) { return harness.sourceAt(QStringLiteral("/film.mkv"), title); }

    // Puts an entry into the history as if the title had been watched up to `position`. The save
    // is waited for, so the entry is there before a player looks for it.
    void remember(const PlayableSource &source, std::chrono::seconds position, std::chrono::seconds duration)
    {
        WatchHistoryEntry entry;
        entry.entryId = entryIdForSource(source);
        entry.title = source.title;
        entry.type = QStringLiteral("movie");
        entry.position = position;
        entry.duration = duration;
        entry.watchedAt = QDateTime::currentDateTime();
        entry.lastResumedAt = entry.watchedAt;
        tesk::testing::waitFor(harness.history->save(entry));
    }

    // Where the engine is a moment after playback started.
    double startedAt(VodPlayerController &player, const PlayableSource &source)
    {
        tesk::testing::waitFor(player.switchSource(source));
        // The EXPECT forms are used because gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_EQ(player.state(), PlaybackState::playing);
        // A position of zero may just mean that the engine has not reported one yet, so even a
        // start from the beginning waits for the first positive value.
        EXPECT_TRUE(waitUntil([&] { return player.position().count() > 0; }));
        return double(player.position().count()) / 1000.0;
    }

    PlayerHarness harness;
};

} // namespace

TEST_F(ResumeTest, StartsWhereTheHistorySaysUnlessFinishedOrToldOtherwise)
{
    const PlayableSource halfway = film(QStringLiteral("Halfway"));
    const PlayableSource almostDone = film(QStringLiteral("Almost done"));
    const PlayableSource unfinishedButFromStart = film(QStringLiteral("From the start"));
    remember(halfway, 30s, 60s);
    remember(almostDone, 58s, 60s); // 96 %: watched
    remember(unfinishedButFromStart, 30s, 60s);
    VodPlayerController &player = harness.make();
    // Cleared right before the first start, so the counts of RESUME lines below belong to the
    // halfway film.
    LogCapture::clear();

    const double resumed = startedAt(player, halfway);
    // The margin covers the playback that goes on until the position is read.
    EXPECT_NEAR(resumed, 30.0, 3.0);
    // The engine's own answer agrees with what the controller last heard from it.
    EXPECT_NEAR(player.player()->mpvPropertyWaiting(QStringLiteral("time-pos")).toDouble(), 30.0, 3.0);
    // This is the saved position itself, not the engine's, so it is compared exactly.
    EXPECT_EQ(player.resumePosition(), std::optional<std::chrono::milliseconds>(30s));
    EXPECT_EQ(LogCapture::linesContaining(QStringLiteral("RESUME seek→30s dur=60s")).size(), 1);
    // The check 1.2 s later finds the position where it should be and leaves it.
    EXPECT_TRUE(waitUntil([] { return !LogCapture::linesContaining(QStringLiteral("RESUME check pos=")).isEmpty(); }));
    // Looked for after the check has been logged; before that, a missing re-seek line would prove
    // nothing.
    EXPECT_TRUE(LogCapture::linesContaining(QStringLiteral("RESUME re-seek")).isEmpty());
    // The resume notice goes after three seconds.
    EXPECT_TRUE(waitUntil([&] { return !player.resumePosition().has_value(); }, 5'000));

    EXPECT_LT(startedAt(player, almostDone), 3.0);
    EXPECT_FALSE(player.resumePosition().has_value());
    // An explicit start beats the saved 30 s, and zero counts as a choice, not as a missing value.
    // The 45 s start below shows the same in the other direction.
    EXPECT_LT(startedAt(player, unfinishedButFromStart.copyWith(true, 0ms)), 3.0);
    EXPECT_NEAR(startedAt(player, unfinishedButFromStart.copyWith(true, 45s)), 45.0, 3.0);

    PlayableSource live = film(QStringLiteral("Channel"));
    live.isLive = true;
    // The live source gets an entry on purpose: starting near zero must then come from its kind,
    // not from an empty history.
    remember(live, 30s, 60s);
    EXPECT_LT(startedAt(player, live), 3.0);
}

TEST_F(ResumeTest, PausingSavesThePositionFromFiveSecondsOn)
{
    VodPlayerController &player = harness.make();
    const PlayableSource early = film(QStringLiteral("Early pause"));
    // The explicit zero start keeps the pause below the five seconds from which a position is
    // saved.
    tesk::testing::waitFor(player.initPlayer(early.copyWith(true, 0ms)));
    ASSERT_EQ(player.state(), PlaybackState::playing);
    player.pause();
    EXPECT_EQ(player.state(), PlaybackState::paused);
    tesk::testing::waitFor(harness.history->initialize());
    EXPECT_FALSE(harness.history->entryFor(entryIdForSource(early)).has_value());

    PlayableSource episode = film(QStringLiteral("Dark"));
    episode.seriesTitle = QStringLiteral("Dark");
    episode.season = 1;
    episode.episode = 2;
    // Starts just past the five-second limit, so the pause has something to save without a long
    // wait.
    tesk::testing::waitFor(player.switchSource(episode.copyWith(true, 6s)));
    ASSERT_EQ(player.state(), PlaybackState::playing);
    ASSERT_TRUE(waitUntil([&] { return player.position() >= 6s; }));
    player.pause();
    const QString id = entryIdForSource(episode);
    EXPECT_EQ(id, QStringLiteral("series_dark_s1e2"));
    // pause() gives nothing to wait on, so the test polls the database file until the row appears.
    // Reading it with the command line tool checks what was really stored, not what the history
    // holds in memory.
    ASSERT_TRUE(waitUntil([&] {
        return !sqliteCli(harness.history->store().databasePath(),
                          QStringLiteral("SELECT payload FROM watch_history WHERE entry_id='series_dark_s1e2'"))
                    .isEmpty();
    }));
    const QString payload = sqliteCli(harness.history->store().databasePath(),
                                      QStringLiteral("SELECT payload FROM watch_history WHERE entry_id='series_dark_s1e2'"));
    // Anchored at both ends, so an added, missing or reordered field fails. The seconds may be 6
    // or 7, as the film can play on a little before the pause. Groups 2 and 3 are the two
    // timestamps, which one save must set alike.
    static const QRegularExpression form(QStringLiteral(
        R"(^\{"entryId":"series_dark_s1e2","title":"Dark","imageUrl":"","type":"series","positionSeconds":(6|7),)"
        R"("durationSeconds":60,"watchedAtMs":(\d+),"lastResumedAtMs":(\d+)\}$)"));
    const QRegularExpressionMatch match = form.match(payload);
    ASSERT_TRUE(match.hasMatch()) << payload.toStdString();
    EXPECT_EQ(match.captured(2), match.captured(3));

    // Radio stations keep no position (they can be sought, unlike live channels).
    PlayableSource station = film(QStringLiteral("Radio"));
    station.isRadio = true;
    tesk::testing::waitFor(player.switchSource(station));
    // Goes past the five-second limit, so the missing entry below is due to the source being a
    // station and not to an early position.
    tesk::testing::waitFor(player.seek(6s));
    ASSERT_TRUE(waitUntil([&] { return player.position() >= 6s; }));
    tesk::testing::waitFor(player.saveWatchHistory());
    EXPECT_FALSE(harness.history->entryFor(entryIdForSource(station)).has_value());
}

TEST_F(ResumeTest, ClosingSavesThePositionItHadBeforeTheEngineWent)
{
    VodPlayerController &player = harness.make();
    const PlayableSource source = film(QStringLiteral("Closed midway"));
    tesk::testing::waitFor(player.initPlayer(source.copyWith(true, 20s)));
    ASSERT_TRUE(waitUntil([&] { return player.position() >= 20s; }));
    // The controller is gone after this call, so `player` must not be used any more; the result is
    // read through the harness's history, polled because the save may finish later.
    harness.destroyController();
    ASSERT_TRUE(waitUntil([&] { return harness.history->entryFor(entryIdForSource(source)).has_value(); }));
    EXPECT_NEAR(double(harness.history->entryFor(entryIdForSource(source))->positionSeconds()), 20.0, 2.0);
}

// A close at once after a seek, before the engine has reported where it went, keeps
// the position the user chose; once it has, the position that played on from there.
TEST_F(ResumeTest, ClosingRightAfterASeekSavesWhereTheSeekGoes)
{
    VodPlayerController &player = harness.make();
    const PlayableSource chosen = film(QStringLiteral("Scrubbed and closed"));
    tesk::testing::waitFor(player.initPlayer(chosen.copyWith(true, 20s)));
    ASSERT_TRUE(waitUntil([&] { return player.position() >= 20s; }));
    // The seek is started but not waited for, so the close comes before the engine can report the
    // new position.
    detach(player.seek(40s), "seek before a close");
    harness.destroyController();
    ASSERT_TRUE(waitUntil([&] { return harness.history->entryFor(entryIdForSource(chosen)).has_value(); }));
    // Exact, because what is saved is the seek's target and no playback is added to it.
    EXPECT_EQ(harness.history->entryFor(entryIdForSource(chosen))->positionSeconds(), 40);

    VodPlayerController &again = harness.make();
    const PlayableSource playedOn = film(QStringLiteral("Scrubbed and watched on"));
    tesk::testing::waitFor(again.initPlayer(playedOn.copyWith(true, 20s)));
    tesk::testing::waitFor(again.seek(40s));
    // Three seconds past the target: a save that still used the seek's 40 s would fail the check
    // for 43 below.
    ASSERT_TRUE(waitUntil([&] { return again.position() >= 43s; }));
    harness.destroyController();
    ASSERT_TRUE(waitUntil([&] { return harness.history->entryFor(entryIdForSource(playedOn)).has_value(); }));
    EXPECT_GE(harness.history->entryFor(entryIdForSource(playedOn))->positionSeconds(), 43);
}

// Asks the controller for the start position directly, without playing anything, so exact values
// can be compared.
TEST_F(ResumeTest, TheStartPositionFollowsTheKindOfSourceAndHowFarTheTitleWasWatched)
{
    struct Case {
        const char *title;
        std::optional<std::pair<std::chrono::seconds, std::chrono::seconds>> saved; // position, duration
        bool live, radio;
        // No value means that the source asks for no particular start; 0ms asks for the beginning.
        std::optional<std::chrono::milliseconds> explicitStart;
        std::chrono::milliseconds expected;
    };
    // The watched limit includes 95 %: 57 of 60 s is exactly 0.95 and starts over, while 56 of 60
    // s is about 0.933 and resumes at 56 s. With a duration of zero no share can be worked out, so
    // the saved 30 s is ignored. For a live channel even an explicit 20 s gives zero.
    const Case cases[] = {
        {"never played", std::nullopt, false, false, std::nullopt, 0ms},
        {"at 94 %", std::pair{56s, 60s}, false, false, std::nullopt, 56s},
        {"at 95 %", std::pair{57s, 60s}, false, false, std::nullopt, 0ms},
        {"no known length", std::pair{30s, 0s}, false, false, std::nullopt, 0ms},
        {"explicit zero wins", std::pair{30s, 60s}, false, false, 0ms, 0ms},
        {"explicit start wins", std::pair{30s, 60s}, false, false, 12'500ms, 12'500ms},
        {"live channel", std::pair{30s, 60s}, true, false, 20s, 0ms},
        {"radio station", std::pair{30s, 60s}, false, true, std::nullopt, 0ms},
    };
    VodPlayerController &player = harness.make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        PlayableSource source = film(QString::fromUtf8(c.title));
        source.isLive = c.live;
        source.isRadio = c.radio;
        // Saved after the live and radio flags are set, so the entry's id is made from the same
        // kind of source that is looked up.
        if (c.saved)
            remember(source, c.saved->first, c.saved->second);
        if (c.explicitStart)
            source = source.copyWith(true, *c.explicitStart);
        EXPECT_EQ(tesk::testing::waitFor(player.resolveStartPosition(source)), c.expected);
    }
}
