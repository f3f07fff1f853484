/*
 * Checks that requests made during a section's load fold into one reload, that a failed load's
 * error comes out after that reload, and that unmounting drops it. Each test parks a first request
 * in a gated load, makes more requests meanwhile, then opens the gates in turn and pumps until the
 * outcome shows.
 */
#include "screens/section/section_load_guard.h"

#include "platform/async/clock.h"
#include "support/wait.h"

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace tesk;
using tesk::testing::pumpUntil;

namespace {

// Loads that each wait on their own gate until the test opens it. The gate is a clock
// timer: its timeout is a public signal, whereas awaiting QTimer's private one through
// QCoro binds the private-signal tag to a null reference (undefined behaviour).
struct GatedLoads
{
    std::vector<bool> resets;
    std::vector<std::unique_ptr<ClockTimer>> gates;
    bool failNext = false;
    bool mounted = true;

    // Both callbacks capture `this`, so the struct must stay where it was built. Declared last,
    // the guard is destroyed before the fields they read.
    SectionLoadGuard guard{[this](bool reset) { return load(reset); }, [this] { return mounted; }};

    QCoro::Task<> load(bool reset)
    {
        // Noted before the wait, so the size of `resets` counts loads started, not finished.
        resets.push_back(reset);
        std::unique_ptr<ClockTimer> gate(Clock::instance().createTimer());
        gate->setSingleShot(true);
        // The vector may reallocate while this load is suspended; the timer itself stays put, so
        // the raw pointer holds.
        ClockTimer *raw = gate.get();
        gates.push_back(std::move(gate));
        co_await qCoro(raw, &ClockTimer::timeout);
        // Read only once the gate opens, and cleared so that the reload after a failure succeeds.
        if (failNext) {
            failNext = false;
            throw std::runtime_error("section failed");
        }
    }
    void open(std::size_t i) { gates.at(i)->start(0); }
};

// Takes its arguments by value so nothing dangles while it is suspended.
QCoro::Task<> requestAndNote(SectionLoadGuard *guard, bool *done, bool *failed)
{
    try {
        co_await guard->request(false);
        *done = true;
    } catch (const std::runtime_error &) {
        *failed = true;
    }
}

} // namespace

TEST(SectionLoadGuardTest, RequestsDuringALoadFoldIntoOneRerunThatKeepsAnyReset)
{
    GatedLoads loads;
    bool firstDone = false;
    bool failed = false;
    // The task runs at once up to the closed gate, so the guard is already loading when this
    // returns.
    auto first = requestAndNote(&loads.guard, &firstDone, &failed);
    ASSERT_TRUE(loads.guard.isLoading());
    // Returns with gate 0 still shut: a folded request does not wait for the load.
    tesk::testing::waitFor(loads.guard.request(false));
    tesk::testing::waitFor(loads.guard.request(true));
    tesk::testing::waitFor(loads.guard.request(false));
    EXPECT_EQ(loads.resets.size(), 1u) << "requests during a load only note a reload";
    loads.open(0);
    ASSERT_TRUE(pumpUntil([&] { return loads.resets.size() == 2; }));
    EXPECT_TRUE(loads.resets[1]) << "one of the folded requests asked for a reset";
    EXPECT_FALSE(firstDone) << "the first request ends after the reload it carried";
    loads.open(1);
    ASSERT_TRUE(pumpUntil([&] { return firstDone; }));
    EXPECT_EQ(loads.resets.size(), 2u);
    EXPECT_FALSE(loads.guard.isLoading());
    EXPECT_FALSE(loads.guard.isReloadPending());
}

TEST(SectionLoadGuardTest, AFailedLoadRunsThePendingReloadFirstThenPassesItsError)
{
    GatedLoads loads;
    loads.failNext = true;
    bool done = false;
    bool failed = false;
    auto first = requestAndNote(&loads.guard, &done, &failed);
    tesk::testing::waitFor(loads.guard.request(false));
    loads.open(0);
    ASSERT_TRUE(pumpUntil([&] { return loads.resets.size() == 2; }));
    EXPECT_FALSE(failed) << "the error waits for the pending reload";
    loads.open(1);
    ASSERT_TRUE(pumpUntil([&] { return failed; }));
    EXPECT_FALSE(done);
}

TEST(SectionLoadGuardTest, AnUnmountedScreenDropsThePendingReload)
{
    GatedLoads loads;
    bool done = false;
    bool failed = false;
    auto first = requestAndNote(&loads.guard, &done, &failed);
    tesk::testing::waitFor(loads.guard.request(true));
    // Set before the gate opens, so the guard finds the screen gone when the load ends.
    loads.mounted = false;
    loads.open(0);
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(loads.resets.size(), 1u);
}
