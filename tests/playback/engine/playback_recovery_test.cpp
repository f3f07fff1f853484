#include "playback/engine/playback_recovery.h"
#include "playback/engine/reachability_stub.h"

#include "platform/i18n/app_strings.h"
#include "platform/async/clock.h"
#include "support/qstring_printer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace tesk;

namespace {

QCoro::Task<bool> answer(bool opened)
{
    co_return opened;
}

QCoro::Task<bool> failing()
{
    throw std::runtime_error("engine gone");
    co_return false;
}

// Recovery on virtual time with a stub network and a reopen that records when
// it ran.
struct RecoveryTest : ::testing::Test {
    ScopedManualClock clock;
    tesk::testing::ReachabilityStub network{true};
    bool reopenSucceeds = true;
    bool reopenThrows = false;
    std::vector<qint64> reopenedAt; // virtual ms
    std::vector<bool> gaveUp; // the offline flag of each give-up
    PlaybackRecovery recovery{[this](bool offline) { gaveUp.push_back(offline); },
        [this]() {
            reopenedAt.push_back(clock->monotonicMs());
            return reopenThrows ? failing() : answer(reopenSucceeds);
        },
        &network};

    void SetUp() override { AppStrings::setCurrentLocale(QStringLiteral("es")); }
    void TearDown() override { AppStrings::setCurrentLocale(QStringLiteral("en")); }
};

} // namespace

TEST_F(RecoveryTest, ThreeUnconfirmedReopensWithGrowingPausesThenServerDown)
{
    QSignalSpy changes(&recovery, &PlaybackRecovery::changed);
    recovery.start();
    recovery.start(); // a second start while running is ignored
    EXPECT_EQ(network.probes, 1);
    EXPECT_EQ(recovery.state(), PlaybackRecoveryState::waiting);
    EXPECT_EQ(recovery.statusMessage(), QStringLiteral("Reconectando… (1/3)"));

    clock->advance(60'000);
    // 2 s pause, 8 s grace, 5 s pause, 8 s grace, 10 s pause, 8 s grace.
    EXPECT_EQ(reopenedAt, (std::vector<qint64>{2'000, 15'000, 33'000}));
    EXPECT_EQ(recovery.state(), PlaybackRecoveryState::failed);
    EXPECT_EQ(gaveUp, std::vector<bool>{false});
    EXPECT_FALSE(recovery.isRunning());
    EXPECT_TRUE(recovery.statusMessage().isEmpty());
    EXPECT_GE(changes.count(),
        7); // waiting/reconnecting three times, then failed

    // Failed stays failed: start is ignored until reset.
    recovery.start();
    clock->advance(30'000);
    EXPECT_EQ(reopenedAt.size(), 3u);
    recovery.reset();
    EXPECT_EQ(recovery.state(), PlaybackRecoveryState::idle);
    EXPECT_EQ(network.invalidations, 1);
}

TEST_F(RecoveryTest, FailedReopensGoStraightToTheNextPause)
{
    reopenSucceeds = false;
    recovery.start();
    clock->advance(30'000);
    EXPECT_EQ(reopenedAt, (std::vector<qint64>{2'000, 7'000, 17'000}));
    EXPECT_EQ(gaveUp, std::vector<bool>{false});
}

TEST_F(RecoveryTest, TwoMinutesOfflineGiveUpWithTheOfflineFlag)
{
    network.online = false;
    recovery.start();
    EXPECT_EQ(recovery.state(), PlaybackRecoveryState::offline);
    EXPECT_EQ(recovery.statusMessage(), QStringLiteral("Sin conexión a internet. Reintentando…"));
    clock->advance(24 * 5'000 - 1);
    EXPECT_TRUE(gaveUp.empty());
    EXPECT_EQ(network.probes, 24);
    clock->advance(1);
    EXPECT_EQ(network.probes, 25); // the 25th failed probe gives up
    EXPECT_EQ(gaveUp, std::vector<bool>{true});
    EXPECT_EQ(recovery.state(), PlaybackRecoveryState::failed);
    EXPECT_TRUE(reopenedAt.empty());
    EXPECT_EQ(recovery.attempt(), 0); // time offline uses up no attempt
}

TEST_F(RecoveryTest, ConnectionBackAfterAWhileStartsTheFirstAttempt)
{
    network.online = false;
    recovery.start();
    clock->advance(10'000);
    network.online = true;
    clock->advance(5'000); // third probe finds the network
    EXPECT_EQ(recovery.state(), PlaybackRecoveryState::waiting);
    EXPECT_FALSE(recovery.isOffline());
    clock->advance(2'000);
    EXPECT_EQ(reopenedAt, std::vector<qint64>{17'000});
}

TEST_F(RecoveryTest, AnAttemptWaitsForASilentServerAsLongAsForTheInternet)
{
    struct Case {
        const char *name;
        qint64 serverBackAtMs; // virtual time from the start; -1: never
        std::vector<qint64> reopenedAt;
        std::vector<bool> gaveUp;
        int probes;
    };
    const Case cases[] = {
        {"answering at once", 0, {2'000}, {}, 1},
        // Probes after the 2 s pause, then every 5 s; the one at 47 s finds it back.
        {"back after 45 s", 45'000, {47'000}, {}, 10},
        // The 25th silent probe, two minutes after the first, gives up.
        {"down for good", -1, {}, {false}, 25},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        recovery.reset();
        reopenedAt.clear();
        gaveUp.clear();
        const qint64 startedAt = clock->monotonicMs();
        int probes = 0;
        recovery.setServerProbe([&]() {
            ++probes;
            const qint64 now = clock->monotonicMs() - startedAt;
            return answer(each.serverBackAtMs >= 0 && now >= each.serverBackAtMs);
        });
        recovery.start();
        // Up to the first reopen or the give-up, a second at a time.
        for (int second = 1; second <= 130 && reopenedAt.empty() && gaveUp.empty(); ++second) {
            clock->advance(1'000);
            if (second == 30 && each.serverBackAtMs != 0) {
                EXPECT_EQ(recovery.state(), PlaybackRecoveryState::waiting);
                EXPECT_EQ(recovery.statusMessage(), QStringLiteral("Reconectando… (1/3)"));
            }
        }
        for (qint64 &at : reopenedAt)
            at -= startedAt;
        EXPECT_EQ(reopenedAt, each.reopenedAt);
        EXPECT_EQ(gaveUp, each.gaveUp);
        EXPECT_EQ(probes, each.probes);
        EXPECT_EQ(recovery.attempt(), 1); // the silence used up no further attempt
    }
}

TEST_F(RecoveryTest, ConfirmedPlaybackEndsTheRunButKeepsTheReopenCeiling)
{
    // Six breaks, each reopened and confirmed at once, all within 90 seconds.
    for (int i = 0; i < 6; ++i) {
        recovery.start();
        clock->advance(2'000);
        ASSERT_EQ(recovery.state(), PlaybackRecoveryState::reconnecting);
        recovery.reportPlaying();
        EXPECT_EQ(recovery.state(), PlaybackRecoveryState::idle);
        EXPECT_EQ(recovery.attempt(), 0);
        clock->advance(1'000);
    }
    EXPECT_EQ(reopenedAt.size(), 6u);
    EXPECT_EQ(recovery.reopenTimes().size(), 6);
    // The seventh need within the window gives up right after its probe.
    const int probesBefore = network.probes;
    recovery.start();
    EXPECT_EQ(network.probes, probesBefore + 1);
    EXPECT_EQ(recovery.state(), PlaybackRecoveryState::failed);
    EXPECT_EQ(gaveUp, std::vector<bool>{false});
    EXPECT_EQ(reopenedAt.size(), 6u);

    // Only a new stream (reset) clears the ceiling.
    recovery.reset();
    EXPECT_TRUE(recovery.reopenTimes().isEmpty());
}

TEST_F(RecoveryTest, ReopenTimesOlderThanNinetySecondsStopCounting)
{
    for (int i = 0; i < 6; ++i) {
        recovery.start();
        clock->advance(2'000);
        recovery.reportPlaying();
    }
    clock->advance(91'000);
    recovery.start();
    clock->advance(2'000);
    EXPECT_EQ(reopenedAt.size(), 7u);
    EXPECT_EQ(recovery.reopenTimes().size(), 1);
}

TEST_F(RecoveryTest, ResetDuringThePauseBeforeTheThirdAttemptReopensNothing)
{
    reopenSucceeds = false;
    recovery.start();
    clock->advance(7'000); // attempts 1 and 2 done, pause of 10 s running
    ASSERT_EQ(reopenedAt.size(), 2u);
    ASSERT_EQ(recovery.attempt(), 3);
    recovery.reset();
    clock->advance(20'000);
    EXPECT_EQ(reopenedAt.size(), 2u);
    EXPECT_EQ(recovery.state(), PlaybackRecoveryState::idle);
    EXPECT_EQ(recovery.attempt(), 0);
    EXPECT_FALSE(recovery.isRunning());
    EXPECT_TRUE(gaveUp.empty());
}

TEST_F(RecoveryTest, ReportPlayingWhileIdleNotifiesNobody)
{
    QSignalSpy changes(&recovery, &PlaybackRecovery::changed);
    const quint64 generation = recovery.generation();
    recovery.reportPlaying();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(recovery.generation(), generation);
}

TEST_F(RecoveryTest, AThrowingReopenCountsAsGivingUp)
{
    reopenThrows = true;
    recovery.start();
    clock->advance(2'000);
    EXPECT_EQ(recovery.state(), PlaybackRecoveryState::failed);
    EXPECT_EQ(gaveUp, std::vector<bool>{false});
    EXPECT_FALSE(recovery.isRunning());
}

TEST_F(RecoveryTest, DisposeStopsTheRunAndReleasesListeners)
{
    int notified = 0;
    QObject::connect(&recovery, &PlaybackRecovery::changed, [&notified] { ++notified; });
    recovery.start();
    const int before = notified;
    recovery.dispose();
    clock->advance(60'000);
    EXPECT_TRUE(reopenedAt.empty());
    EXPECT_TRUE(gaveUp.empty());
    EXPECT_EQ(notified, before);
    recovery.start();
    EXPECT_EQ(network.probes, 1);
}

TEST(PlaybackRecoveryLifetime, DeletingTheOwnerMidWaitEndsTheRunQuietly)
{
    ScopedManualClock clock;
    tesk::testing::ReachabilityStub network(true);
    int reopens = 0;
    auto *recovery = new PlaybackRecovery([](bool) {},
        [&reopens]() {
            ++reopens;
            return answer(true);
        },
        &network);
    recovery->start();
    ASSERT_EQ(clock->pendingCount(), 1) << "the run waits before its first attempt";
    delete recovery;
    // The wait ends with its owner, not when its time would have passed: a run left
    // parked at the program's end would never be freed.
    EXPECT_EQ(clock->pendingCount(), 0);
    clock->advance(60'000);
    EXPECT_EQ(reopens, 0);
}
