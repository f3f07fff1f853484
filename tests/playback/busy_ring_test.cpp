// The players' and the detail page's busy ring, at the sizes the screens give it: its
// accent dot runs clockwise round the faint track from the top, moved along its path,
// so neither the ring nor its dot is ever turned.
#include "support/ring_dot.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

void qml_register_types_Tesk_Player();

TEST(BusyRing, TheAccentDotRunsClockwiseInsideTheTrackMovedNotTurned)
{
    [[maybe_unused]] volatile auto keepPlayer = &qml_register_types_Tesk_Player;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // The player's accent colour.
    const QRgb accent = 0xFF4F8EF7;
    // A hidden ring stands still; showing it starts its dot. The dot is a fifth of the
    // ring (never under 4) and touches the track's outer edge.
    const tesk::testing::RingDot cases[] = {
            {"detail page", "import Tesk.Player\nBusyRing { visible: false }", "visible", 14.4, 7.2, accent},
            {"status banner", "import Tesk.Player\nBusyRing { size: 20; visible: false }", "visible", 8, 4, accent},
            {"recordings", "import Tesk.Player\nBusyRing { size: 40; visible: false }", "visible", 16, 8, accent},
    };
    for (const tesk::testing::RingDot &c : cases)
        tesk::testing::expectDotRunsClockwiseUnturned(c);
}
