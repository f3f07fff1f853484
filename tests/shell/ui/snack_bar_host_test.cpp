/*
 * Runs the exit hint on a manual clock, so its two seconds are checked to the millisecond without
 * waiting. showSafeSnackBar() gives the text to the host, which hides it when the clock reaches
 * its end; without a host the text goes to the log. Each clock is declared before its host and so
 * outlives it.
 */
#include "shell/ui/safe_ui_feedback.h"
#include "shell/ui/snack_bar_host.h"

#include "platform/async/clock.h"
#include "support/log_capture.h"
#include "support/qt_printing.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tesk {
namespace {

TEST(SafeSnackBar, ShowsTheExitHintForTwoSeconds)
{
    ScopedManualClock clock;
    SnackBarHost host;
    showSafeSnackBar(&host);
    EXPECT_TRUE(host.isVisible());
    EXPECT_EQ(host.text(), QStringLiteral("Pulsa atrás otra vez para salir"));
    clock->advance(1999);
    EXPECT_TRUE(host.isVisible());
    clock->advance(1);
    EXPECT_FALSE(host.isVisible());
}

TEST(SafeSnackBar, ASecondHintReplacesTheFirstAndRestartsItsTime)
{
    ScopedManualClock clock;
    SnackBarHost host;
    showSafeSnackBar(&host);
    const int firstSerial = host.serial();
    // The second hint starts at 1500 and ends at 3500, so it still shows at 2500.
    clock->advance(1500);
    showSafeSnackBar(&host);
    EXPECT_GT(host.serial(), firstSerial);
    clock->advance(1000); // the first hint's time is up; the second's is not
    EXPECT_TRUE(host.isVisible());
    clock->advance(1000);
    EXPECT_FALSE(host.isVisible());
    EXPECT_EQ(clock->pendingCount(), 0) << "a replaced hint left its timer running";
}

TEST(SafeSnackBar, WithoutAHostOnlyWritesADebugLine)
{
    testing::LogCapture::clear();
    showSafeSnackBar(nullptr);
    const QStringList lines = testing::LogCapture::linesContaining(QStringLiteral("Pulsa atrás otra vez para salir"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[Tesk][SnackBar]")));
}

} // namespace
} // namespace tesk
