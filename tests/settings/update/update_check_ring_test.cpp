// The update check's busy ring: its dot runs clockwise round the ring from the top,
// moved along its path, so nothing in the dialog is turned while it checks.
#include "support/ring_dot.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

void qml_register_types_Tesk_Shell();
void qml_register_types_Tesk_Settings();

TEST(UpdateCheckRing, TheDotRunsClockwiseRoundTheRingMovedNotTurned)
{
    [[maybe_unused]] volatile auto keepShell = &qml_register_types_Tesk_Shell;
    [[maybe_unused]] volatile auto keepSettings = &qml_register_types_Tesk_Settings;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Without a controller the dialog is not checking and the dot stands still; the
    // dot (10 across) runs with its centre 2 inside the 40-wide ring's outer edge.
    tesk::testing::expectDotRunsClockwiseUnturned(
            {"update check", "import Tesk.Settings\nUpdateCheckDialog { width: 640; height: 480 }", "running", 18, 10,
             0, "updateCheckDot", "updateCheckRing"});
}
