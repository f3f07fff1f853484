// The busy rings' dot runs clockwise round the ring's centre from its top, moved along
// its path: neither it nor anything above it in the ring is turned or scaled, so it is
// drawn together with the ring rather than in a drawing state of its own.
#include "support/ring_dot.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

// Generated with the QML module; referencing it keeps its types registered here.
void qml_register_types_Tesk_Shell();

TEST(TeskSpinner, TheDotRunsClockwiseRoundTheRingMovedNotTurned)
{
    [[maybe_unused]] volatile auto keepShell = &qml_register_types_Tesk_Shell;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    const tesk::testing::RingDot cases[] = {
            // The spinner of the settings pages and lists: the dot a quarter of its size
            // beyond the ring's top.
            {"spinner", "import QtQuick\nimport Tesk.Shell\nTeskSpinner { size: 36; running: false }", "running", 16, 8},
            // The films and series screens' loading ring and their cards' lookup ring.
            {"loading ring",
             "import QtQuick\nimport Tesk.Shell\nItem { width: 36; height: 36\n"
             "  TeskSpinnerDot { objectName: \"dot\"; orbit: 16; running: false } }",
             "running", 16, 8},
            {"card ring",
             "import QtQuick\nimport Tesk.Shell\nItem { width: 22; height: 22\n"
             "  TeskSpinnerDot { objectName: \"dot\"; width: 6; orbit: 10; running: false } }",
             "running", 10, 6},
    };
    for (const tesk::testing::RingDot &c : cases)
        tesk::testing::expectDotRunsClockwiseUnturned(c);
}
