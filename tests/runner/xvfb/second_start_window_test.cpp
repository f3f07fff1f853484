// A second start of the real program on the profile of a running one (run under
// xvfb-run): it says so and ends by itself, before the start-up ever reaches the terms;
// the first window goes on.
#include "support/window/player_session.h"

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

TEST(SecondStartWindow, ASecondStartOnAProfileInUseEndsWithItsNotice)
{
    PlayerSession first;
    ASSERT_TRUE(first.startPastTerms()) << first.output().toStdString();

    PlayerSession second;
    second.useHomeOf(first);
    ASSERT_TRUE(second.start());
    EXPECT_TRUE(second.waitForOutput(QStringLiteral("Tesk Player is already running."), 30000))
            << second.output().toStdString();
    EXPECT_EQ(second.waitForExit(30000), 0) << second.output().toStdString();
    EXPECT_FALSE(second.output().contains(QStringLiteral("[Tesk][TermsGate]"))) << second.output().toStdString();
    EXPECT_EQ(first.waitForExit(0), -1) << "the first window goes on";
}

} // namespace
} // namespace tesk::testing
