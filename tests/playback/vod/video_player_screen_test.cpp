// The VOD player screen driven by keys as the remote drives it, over a headless engine
// (real playback, no picture): its tiers, scrubbing, panels, notices, the episode
// queue and closing. The formatting rules are checked as tables.
#include "../player_test_harness.h"

#include "content/history/entry_ids.h"
#include "playback/engine/screen_wake_lock.h"
#include "shell/ui/snack_bar_host.h"
#include "playback/controls/player_format.h"
#include "playback/vod/video_player_screen.h"
#include "playback/history/watch_history_entry.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;
using namespace std::chrono_literals;

namespace {

// A first press of `key`: the second argument marks the key as down, the third as not
// auto-repeated. A release is classified with both false, as the OK test does.
KeyInput down(int key)
{
    return KeyInput::classify(key, true, false);
}
// What a held key sends after its first press. Tests use it where holding a button must behave
// like a run of presses.
KeyInput repeat(int key)
{
    return KeyInput::classify(key, true, true);
}

// Each test gets its own loopback server, history and screen, and sends keys straight to the
// screen without a window. Most waits poll real playback, so a step that depends on the engine
// needs waitUntil, while tier and focus changes can be checked right after the key.
struct ScreenTest : ::testing::Test {
    // Both episode paths serve the same bytes. The tests tell them apart by the requests the
    // server has seen, so a request for /ep2.mkv proves that the queue moved on.
    void SetUp() override
    {
        ASSERT_TRUE(PlaybackFixtures::instance().ready) << PlaybackFixtures::instance().error.toStdString();
        harness.server.on("GET", QStringLiteral("/film.mkv"), filmReply());
        harness.server.on("GET", QStringLiteral("/long.mkv"),
                          Reply::withBody(PlaybackFixtures::instance().longFilm, "video/x-matroska"));
        harness.server.on("GET", QStringLiteral("/ep1.mkv"),
                          Reply::withBody(PlaybackFixtures::instance().episode, "video/x-matroska"));
        harness.server.on("GET", QStringLiteral("/ep2.mkv"),
                          Reply::withBody(PlaybackFixtures::instance().episode, "video/x-matroska"));
        harness.server.on("GET", QStringLiteral("/clip.mkv"),
                          Reply::withBody(PlaybackFixtures::instance().clip, "video/x-matroska"));
        harness.server.on("GET", QStringLiteral("/forbidden.mkv"), Reply::statusOnly(403));
    }
    // The screen is null if SetUp failed before a test could open one. A test may already have
    // closed it, so close() runs a second time here. The screen goes first because it was given
    // pointers to the snack bar and the wake lock.
    void TearDown() override
    {
        if (screen)
            screen->close();
        screen.reset();
    }

    // Starts the screen and returns at once, while it may still be loading; tests of failures,
    // resuming and queues do their own waiting. The reference is valid until TearDown or the next
    // open(), which replaces the screen.
    VideoPlayerScreen &open(PlayableSource source, QList<PlayableSource> queue = {}, int index = 0)
    {
        VideoPlayerScreen::Services services;
        services.player = harness.services();
        services.snackBars = &snacks;
        services.wakeLock = &wakeLock;
        screen = std::make_unique<VideoPlayerScreen>(std::move(source), std::move(queue), index, services);
        screen->start();
        return *screen;
    }
    // Opens and waits until the engine plays.
    VideoPlayerScreen &openPlaying(const QString &path, const QString &title = QStringLiteral("Film"))
    {
        VideoPlayerScreen &s = open(harness.sourceAt(path, title));
        // Both conditions are needed before keys are sent: the loading state must be over and the
        // controller must report playback. A timeout marks the test as failed but still returns
        // the screen.
        EXPECT_TRUE(waitUntil([&] { return !s.isLoading() && s.controller().isPlaying(); }));
        return s;
    }
    // Needs an open screen. The result tells whether the screen consumed the key, which is how
    // tests tell a swallowed key from one passed on.
    bool key(int k) { return screen->handleKey(down(k)); }
    // Asks the engine itself rather than the controller, so a toggle counts only once it has
    // reached playback. The answer is the text "yes" or "no".
    QString pauseFlag() { return screen->player()->mpvPropertyTextWaiting(QStringLiteral("pause")); }
    // The id of the focused button in the current tier, or an empty string when the index lies
    // outside that tier's list.
    QString focusedId()
    {
        const auto actions = screen->currentActions();
        const int at = screen->focusIndex();
        return at >= 0 && at < actions.size() ? actions[at].id : QString();
    }

    // Stays null in plain ScreenTest tests, which run on the system clock. Members are destroyed
    // in reverse order, so being declared first keeps the manual clock alive until the harness and
    // the screen are gone.
    std::unique_ptr<ScopedManualClock> manualClock;
    PlayerHarness harness;
    SnackBarHost snacks{nullptr};
    ScreenWakeLock wakeLock{nullptr};
    std::unique_ptr<VideoPlayerScreen> screen;
};

// Installs the manual clock in the constructor, which runs before SetUp and before any screen
// exists, so the screen's timers start on it. They then move only through advance(), while the
// engine still plays in real time; that is why these tests mix advance() with waitUntil.
struct ScreenOnManualClock : ScreenTest {
    ScreenOnManualClock() { manualClock = std::make_unique<ScopedManualClock>(); }
    ManualClock &clock() { return manualClock->clock; }
};

} // namespace

TEST(PlayerFormatTest, SizesTimesAndLabels)
{
    // Units change at powers of 1024, and the decimals grow with the unit: none for KB, one for
    // MB, two for GB. 1610612736 is 1.5 times 1073741824, hence "1.50 GB"; 1023 is still below the
    // first step.
    const QList<std::pair<qint64, QString>> sizes = {
        {1023, "1023 B"}, {1024, "1 KB"}, {1048576, "1.0 MB"}, {1073741824, "1.00 GB"}, {1610612736, "1.50 GB"}};
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(playerformat::size(bytes), text) << bytes;

    // The two formats differ only below ten minutes, where the resume form pads the minutes:
    // 330'000 ms is 330 s, so "5:30" against "05:30". From one hour on both give hours with padded
    // minutes and seconds: 3'723 s is 3600 + 120 + 3, so "1:02:03".
    const QList<std::tuple<qint64, QString, QString>> times = {
        {5'000, "0:05", "00:05"},
        {330'000, "5:30", "05:30"},
        {3'599'000, "59:59", "59:59"},
        {3'600'000, "1:00:00", "1:00:00"},
        {3'723'000, "1:02:03", "1:02:03"}};
    for (const auto &[ms, seek, resume] : times) {
        EXPECT_EQ(playerformat::seekTime(std::chrono::milliseconds(ms)), seek) << ms;
        EXPECT_EQ(playerformat::resumeTime(std::chrono::milliseconds(ms)), resume) << ms;
    }

    // Season and episode are independent: either alone gives its own part of the label, and a
    // source with neither gives an empty string.
    PlayableSource both, season, episode, neither;
    both.season = 2;
    both.episode = 5;
    season.season = 2;
    episode.episode = 5;
    EXPECT_EQ(playerformat::episodeLabel(both), QStringLiteral("T2E5"));
    EXPECT_EQ(playerformat::episodeLabel(season), QStringLiteral("T2"));
    EXPECT_EQ(playerformat::episodeLabel(episode), QStringLiteral("E5"));
    EXPECT_EQ(playerformat::episodeLabel(neither), QString());
    // A backslash path is split as well, whatever separator the platform uses.
    EXPECT_EQ(playerformat::fileName(QStringLiteral("C:\\rec\\live_a.ts")), QStringLiteral("live_a.ts"));
    // An unknown length of zero gives 0.0 instead of a division by zero.
    EXPECT_EQ(playerformat::fraction(5ms, 0ms), 0.0);
}

TEST_F(ScreenTest, OkOnBareVideoTogglesPlayOnEveryRepeat)
{
    openPlaying(QStringLiteral("/film.mkv"));
    EXPECT_EQ(wakeLock.holders(), 1);
    // With no tier showing, one OK does two things: it pauses, and it reveals the primary tier
    // with "play" focused. The repeats below depend on that focus.
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_TRUE(waitUntil([&] { return pauseFlag() == QStringLiteral("yes"); }));
    EXPECT_EQ(screen->tierText(), QStringLiteral("primary"));
    EXPECT_EQ(focusedId(), QStringLiteral("play"));

    // Held: each repeat acts like a press (the tier is up, so OK activates "play").
    for (const QString &expected : {QStringLiteral("no"), QStringLiteral("yes"), QStringLiteral("no")}) {
        // Playback is paused at this point, so the expected flags run no, yes, no. Waiting for
        // each one before the next repeat keeps two toggles from cancelling out unseen.
        EXPECT_TRUE(screen->handleKey(repeat(Qt::Key_Return)));
        EXPECT_TRUE(waitUntil([&] { return pauseFlag() == expected; })) << qPrintable(expected);
    }
    // Key-up is passed on.
    EXPECT_FALSE(screen->handleKey(KeyInput::classify(Qt::Key_Return, false, false)));

    screen->close();
    // Playback was running again when the screen closed, so it is the close, not a pause, that
    // releases the lock.
    EXPECT_EQ(wakeLock.holders(), 0);
}

TEST_F(ScreenOnManualClock, TiersMoveWithUpDownAndBackAndHideAfterSixSeconds)
{
    VideoPlayerScreen &s = openPlaying(QStringLiteral("/film.mkv"));
    ASSERT_EQ(s.primaryActions().size(), 3); // rew, play, fwd
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(s.tierText(), QStringLiteral("primary"));
    // Focus starts on the middle button, "play", at index 1 of three, while the secondary tier
    // starts at its first.
    EXPECT_EQ(s.focusIndex(), 1);
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(s.tierText(), QStringLiteral("secondary"));
    EXPECT_EQ(s.focusIndex(), 0);
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(s.tierText(), QStringLiteral("hidden"));
    EXPECT_EQ(s.focusIndex(), 1); // hiding keeps the focus index

    EXPECT_TRUE(key(Qt::Key_Menu)); // the context-menu key reveals like Down
    EXPECT_TRUE(key(Qt::Key_Down));
    // Created before the first Back, so the count covers both: the one that only steps up a tier
    // and the one that closes.
    QSignalSpy closes(&s, &PageController::closeNow);
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(s.tierText(), QStringLiteral("primary"));
    EXPECT_EQ(focusedId(), QStringLiteral("play"));
    // The clock stands still while keys are sent, so the hide delay counts from the last Back.
    // 5'900 ms is just short of six seconds, and 200 more makes 6'100, just past it.
    clock().advance(5'900);
    EXPECT_EQ(s.tierText(), QStringLiteral("primary"));
    clock().advance(200);
    EXPECT_EQ(s.tierText(), QStringLiteral("hidden"));
    EXPECT_EQ(closes.count(), 0);
    // Back closes only from the hidden tier; with a tier up it moves or hides controls first.
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(closes.count(), 1);
}

TEST_F(ScreenTest, ThirteenQuickRightsScrubTenMinutesFromThePendingTarget)
{
    VideoPlayerScreen &s = openPlaying(QStringLiteral("/long.mkv"));
    // The film must be longer than 1'000 s, so that a target ten minutes past the start is not cut
    // off at the end.
    ASSERT_TRUE(waitUntil([&] { return s.controller().duration().count() > 1'000'000; }));
    for (int i = 0; i < 13; ++i)
        EXPECT_TRUE(i == 0 ? key(Qt::Key_Right) : s.handleKey(repeat(Qt::Key_Right)));
    ASSERT_TRUE(s.scrubTarget().has_value());
    const double origin = s.scrubOriginMs() / 1000.0;
    // The steps add up from the pending target, not from the moving playback position, so the sum
    // is exact: the origin plus 600 s, within 10 ms.
    EXPECT_NEAR(double(s.scrubTarget()->count()) / 1000.0, origin + 600.0, 0.01);
    EXPECT_EQ(s.tierText(), QStringLiteral("hidden"));
    // With no further key the commit delay runs out, the pending target is cleared and the seek
    // goes to the engine. The position check allows 5 s because playback moves on while it is
    // polled.
    ASSERT_TRUE(waitUntil([&] { return !s.scrubTarget().has_value(); }, 3000));
    EXPECT_TRUE(waitUntil([&] { return std::abs(s.positionMs() / 1000.0 - (origin + 600.0)) < 5.0; }))
            << s.positionMs();
}

TEST_F(ScreenTest, BackDropsAScrubAndTheTargetIsClampedToTheFilm)
{
    VideoPlayerScreen &s = openPlaying(QStringLiteral("/film.mkv"));
    ASSERT_TRUE(waitUntil([&] { return s.controller().duration().count() > 0; }));
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Right);
    ASSERT_TRUE(s.scrubTarget().has_value());
    const double before = s.positionMs();
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(s.scrubTarget().has_value());
    // Playback runs on past the commit delay (450 ms): nothing was committed.
    ASSERT_TRUE(waitUntil([&] { return s.positionMs() >= before + 600; }));
    // A jump of more than three seconds would mean that the dropped target had been sought after
    // all.
    EXPECT_LT(s.positionMs(), before + 3'000);

    // Playback is only a little way in, less than one step back, so the target stops at zero
    // instead of going negative.
    key(Qt::Key_Left);
    EXPECT_EQ(s.scrubTarget()->count(), 0);
    key(Qt::Key_Escape);
    // Thirteen presses ask for more than this short film holds, so the target stops exactly at its
    // duration.
    for (int i = 0; i < 13; ++i)
        key(Qt::Key_Right);
    EXPECT_EQ(s.scrubTarget()->count(), s.controller().duration().count());
    // Another key commits the scrub and then goes on (Up reveals the tier).
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_FALSE(s.scrubTarget().has_value());
    EXPECT_EQ(s.tierText(), QStringLiteral("primary"));
}

TEST_F(ScreenTest, AudioDelayPanelSleepTimerAndPictureModesSpeakThroughTheSnackBar)
{
    VideoPlayerScreen &s = openPlaying(QStringLiteral("/film.mkv"));
    // The audio action shows once the engine has listed the film's two audio tracks,
    // which may come after the start.
    ASSERT_TRUE(waitUntil([&] { return s.controller().hasStarted() && s.controller().hasMultipleAudioTracks(); }));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_EQ(s.tierText(), QStringLiteral("secondary"));
    QStringList ids;
    for (const PlayerAction &a : s.secondaryActions())
        ids << a.id;
    EXPECT_EQ(ids, (QStringList{"audio", "screen", "sync", "sleep", "record"}));
    // Four Lefts reach the first of the five buttons from any of them, then Right walks towards
    // `id`. The index test ends the loop at the last button, so a missing id fails the assertion
    // instead of looping forever.
    auto focusOn = [&](const QString &id) {
        key(Qt::Key_Left);
        key(Qt::Key_Left);
        key(Qt::Key_Left);
        key(Qt::Key_Left);
        while (focusedId() != id && key(Qt::Key_Right) && s.focusIndex() < ids.size() - 1) {
        }
        ASSERT_EQ(focusedId(), id);
    };

    focusOn(QStringLiteral("sync"));
    key(Qt::Key_Return);
    EXPECT_TRUE(s.isSyncOpen());
    // An open panel stops the hide timer, so the controls do not vanish during an adjustment.
    EXPECT_FALSE(s.isHideTimerRunning());
    EXPECT_EQ(s.audioDelayText(), QStringLiteral("+0.00 s"));
    key(Qt::Key_Left);
    EXPECT_EQ(s.audioDelayText(), QStringLiteral("-0.05 s"));
    // The engine holds the delay in seconds, so one step of 50 ms reads as -0.05, and adding 0.05
    // must give about zero. The tolerance allows for floating-point rounding.
    EXPECT_TRUE(waitUntil([&] {
        return std::abs(s.player()->mpvPropertyWaiting(QStringLiteral("audio-delay")).toDouble() + 0.05) < 0.001;
    }));
    key(Qt::Key_Return);
    EXPECT_FALSE(s.isSyncOpen());

    focusOn(QStringLiteral("sleep"));
    // Each OK moves one step through the cycle. The fifth, after 60 minutes, switches the timer
    // off and leaves sleepMinutes() empty.
    const QStringList sleeps = {"Se pausará y cerrará en 15 min", "Se pausará y cerrará en 30 min",
                                "Se pausará y cerrará en 45 min", "Se pausará y cerrará en 60 min",
                                "Apagado programado desactivado"};
    for (const QString &text : sleeps) {
        key(Qt::Key_Return);
        EXPECT_EQ(snacks.text(), text);
    }
    EXPECT_FALSE(s.sleepMinutes().has_value());

    focusOn(QStringLiteral("screen"));
    // The notices include the picture size, which is known only once the engine has reported it.
    // The mode starts at fit, so the fourth press comes back to it.
    ASSERT_TRUE(waitUntil([&] { return s.controller().resolutionLabel() == QStringLiteral("160x120"); }));
    const QStringList modes = {"Pantalla: Llenar · 160x120", "Pantalla: Recortar · 160x120",
                               "Pantalla: Estirar · 160x120", "Pantalla: Ajustar (16:9) · 160x120"};
    for (const QString &text : modes) {
        key(Qt::Key_Return);
        EXPECT_EQ(snacks.text(), text);
    }
}

TEST_F(ScreenTest, TheSideListHighlightsTheTrackInUseAndAppliesTheChosenOne)
{
    VideoPlayerScreen &s = openPlaying(QStringLiteral("/film.mkv"));
    ASSERT_TRUE(waitUntil([&] { return s.controller().hasMultipleAudioTracks(); }));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_EQ(focusedId(), QStringLiteral("audio"));
    key(Qt::Key_Return);
    ASSERT_EQ(s.sideListKind(), QStringLiteral("audio"));
    const QVariantList rows = s.sideTracks();
    ASSERT_GE(rows.size(), 3);
    // The list opens on the track in use, not on its first row.
    EXPECT_EQ(rows[s.sideIndex()].toMap().value("id").toString(), s.sideCurrentId());
    while (s.sideIndex() < rows.size() - 1)
        key(Qt::Key_Down);
    // Read before OK, because choosing a row closes the list.
    const QString chosen = rows.last().toMap().value("id").toString();
    key(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return s.sideListKind().isEmpty(); }));
    EXPECT_EQ(s.controller().currentAudioId().value_or(QString()), chosen);
}

TEST_F(ScreenTest, AFailureShowsItsTextAndAnyArrowOrOkAsksToClose)
{
    VideoPlayerScreen &s = open(harness.sourceAt(QStringLiteral("/forbidden.mkv"), QStringLiteral("No")));
    // Opened without openPlaying, since this source never plays. The long timeout leaves room for
    // the player to give up.
    ASSERT_TRUE(waitUntil([&] { return s.hasError() && !s.isLoading(); }, 30'000));
    EXPECT_FALSE(s.errorText().isEmpty());
    QSignalSpy requests(&s, &PageController::closeRequested);
    EXPECT_TRUE(key(Qt::Key_A)); // swallowed
    EXPECT_EQ(requests.count(), 0);
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(requests.count(), 1);
    // An error leaves nothing to step back through, so the page may be popped directly.
    EXPECT_TRUE(s.allowPop());
}

TEST_F(ScreenOnManualClock, TheResumeNoticeShowsWhereItContinuesForThreeSeconds)
{
    const PlayableSource source = harness.sourceAt(QStringLiteral("/long.mkv"), QStringLiteral("Long"));
    WatchHistoryEntry entry;
    // The entry must carry the id derived from the same source, or the screen would not find its
    // saved position. The save is awaited before opening, so the lookup cannot run ahead of it.
    entry.entryId = entryIdForSource(source);
    entry.title = source.title;
    entry.type = QStringLiteral("movie");
    entry.position = 330s;
    entry.duration = 1200s;
    entry.watchedAt = QDateTime::currentDateTime();
    entry.lastResumedAt = entry.watchedAt;
    tesk::testing::waitFor(harness.history->save(entry));

    VideoPlayerScreen &s = open(source);
    // Nothing else moves the manual clock, so each poll advances it by 20 ms to let timed steps
    // before the notice run.
    ASSERT_TRUE(waitUntil([&] {
        clock().advance(20);
        return s.isResumeVisible();
    }));
    EXPECT_TRUE(s.isResumeShown());
    // 330 s is 5 min 30 s, shown in the padded resume form.
    EXPECT_EQ(s.resumeText(), QStringLiteral("Continuando desde 05:30"));
    clock().advance(3'400);
    EXPECT_FALSE(s.isResumeVisible());
}

TEST_F(ScreenOnManualClock, TheEndOfAnEpisodeCountsDownToTheNextOne)
{
    PlayableSource ep1 = harness.sourceAt(QStringLiteral("/ep1.mkv"), QStringLiteral("Uno"));
    ep1.season = 1;
    ep1.episode = 1;
    PlayableSource ep2 = harness.sourceAt(QStringLiteral("/ep2.mkv"), QStringLiteral("Dos"));
    ep2.season = 1;
    ep2.episode = 2;
    VideoPlayerScreen &s = open(ep1, {ep1, ep2}, 0);
    EXPECT_EQ(s.queueText(), QStringLiteral("T1E1 · 1 / 2"));
    EXPECT_FALSE(s.canStepBack());
    // A queue adds two buttons to the usual three, and they stay in place even when there is
    // nothing to step back to. The centre therefore moves from index 1 to 2.
    ASSERT_EQ(s.primaryActions().size(), 5);
    EXPECT_EQ(s.primaryCenterIndex(), 2);

    // The episode reaches its end in real time, but the countdown runs on the manual clock, so it
    // waits at 5 until the test advances it.
    ASSERT_TRUE(waitUntil([&] { return s.autoNextLeft() == 5; }, 30'000));
    for (int left : {4, 3, 2, 1}) {
        clock().advance(1'000);
        EXPECT_EQ(s.autoNextLeft(), left);
    }
    EXPECT_TRUE(key(Qt::Key_Right)); // swallowed
    EXPECT_EQ(s.autoNextLeft(), 1);
    // The next episode is not fetched ahead of time: its first request comes when the countdown
    // reaches zero.
    EXPECT_TRUE(harness.server.requestsTo(QStringLiteral("/ep2.mkv")).isEmpty());
    clock().advance(1'000);
    EXPECT_EQ(s.autoNextLeft(), 0);
    EXPECT_TRUE(waitUntil([&] { return !harness.server.requestsTo(QStringLiteral("/ep2.mkv")).isEmpty(); }));
    EXPECT_EQ(s.queueText(), QStringLiteral("T1E2 · 2 / 2"));
    EXPECT_FALSE(s.canStepForward());

    // The end of the last episode starts no countdown.
    // Wait for that end itself (it stops at its last frame), then look.
    ASSERT_TRUE(waitUntil(
            [&] {
                // A start and a known length are required first. While the second episode is still
                // loading, a position and duration of zero would pass the other checks, since 0 is
                // not below 0 - 1'000.
                const VodPlayerController &c = s.controller();
                return c.hasStarted() && c.duration().count() > 0 && !c.isPlaying()
                       && c.position() >= c.duration() - std::chrono::milliseconds(1'000);
            },
            30'000));
    EXPECT_EQ(s.autoNextLeft(), 0);
}

TEST_F(ScreenOnManualClock, AnEpisodeThatEndsAndMovesOnIsSavedAsWatched)
{
    // The player saves positions on pause and close; an episode that plays to its end
    // and hands over to the next is neither. At its end a file reports its last frame's
    // time, short of its length: a 7 s clip ends at 6.9 s, below 95 %.
    PlayableSource ep1 = harness.sourceAt(QStringLiteral("/clip.mkv"), QStringLiteral("Serie"));
    ep1.season = 1;
    ep1.episode = 1;
    ep1.seriesTitle = QStringLiteral("Serie");
    PlayableSource ep2 = harness.sourceAt(QStringLiteral("/ep2.mkv"), QStringLiteral("Serie"));
    ep2.season = 1;
    ep2.episode = 2;
    ep2.seriesTitle = QStringLiteral("Serie");
    VideoPlayerScreen &s = open(ep1, {ep1, ep2}, 0);
    ASSERT_TRUE(waitUntil([&] { return s.autoNextLeft() == 5; }, 30'000));
    // Nothing is stored when the countdown begins, so the entry found later must come from the
    // move to the next episode.
    EXPECT_FALSE(harness.history->entryFor(entryIdForSource(ep1)).has_value());
    clock().advance(5'000);
    ASSERT_TRUE(waitUntil([&] { return !harness.server.requestsTo(QStringLiteral("/ep2.mkv")).isEmpty(); }));
    // The entry can appear after the next episode's request, so it gets its own wait.
    ASSERT_TRUE(waitUntil([&] { return harness.history->entryFor(entryIdForSource(ep1)).has_value(); }));
    const WatchHistoryEntry saved = *harness.history->entryFor(entryIdForSource(ep1));
    EXPECT_TRUE(saved.isWatched()) << saved.positionSeconds() << " of " << saved.durationSeconds();
    EXPECT_EQ(saved.durationSeconds(), 7);
    // The full length is stored, not the last frame's time. In whole seconds, 6 of 7 would be
    // about 86 %, while 7 of 7 counts as watched.
    EXPECT_EQ(saved.positionSeconds(), 7);
}

TEST_F(ScreenOnManualClock, LeftDuringTheCountdownCancelsItAndOkPlaysAtOnce)
{
    PlayableSource ep1 = harness.sourceAt(QStringLiteral("/ep1.mkv"), QStringLiteral("Uno"));
    PlayableSource ep2 = harness.sourceAt(QStringLiteral("/ep2.mkv"), QStringLiteral("Dos"));
    VideoPlayerScreen &s = open(ep1, {ep1, ep2}, 0);
    // Without season and episode numbers the label and its separator drop out, leaving only the
    // place in the queue.
    EXPECT_EQ(s.queueText(), QStringLiteral("1 / 2"));
    ASSERT_TRUE(waitUntil([&] { return s.autoNextLeft() == 5; }, 30'000));
    EXPECT_TRUE(key(Qt::Key_Left));
    EXPECT_EQ(s.autoNextLeft(), 0);
    // The Left that cancels is used up by that and does not also begin a scrub.
    EXPECT_FALSE(s.scrubTarget().has_value());
    // Twice the length of the countdown passes without a request, so it was cancelled and not
    // merely hidden.
    clock().advance(10'000);
    EXPECT_TRUE(harness.server.requestsTo(QStringLiteral("/ep2.mkv")).isEmpty());

    // Back to the start, then to the end again: OK plays the next one at once.
    tesk::testing::waitFor(s.controller().seek(0ms));
    // Cancelling applies to that one end only: reaching the end again starts a new countdown from
    // 5.
    ASSERT_TRUE(waitUntil([&] { return s.autoNextLeft() == 5; }, 30'000));
    EXPECT_TRUE(key(Qt::Key_Return));
    // The clock has not been advanced since the countdown restarted, so the request comes from OK
    // and not from the time running out.
    EXPECT_TRUE(waitUntil([&] { return !harness.server.requestsTo(QStringLiteral("/ep2.mkv")).isEmpty(); }));
    EXPECT_EQ(s.queueIndex(), 1);
}
