// The live TV screen's loading view: its ring is an even circle, which looks the same
// at any angle, so it is never turned (a turned item is drawn in a drawing state of its
// own that a driver builds the first time it shows).
#include "support/ring_dot.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

void qml_register_types_Tesk_Shell();
void qml_register_types_Tesk_Player();
void qml_register_types_Tesk_Metadata();
void qml_register_types_Tesk_Screens();

TEST(LiveStateView, TheLoadingRingIsNeverTurned)
{
    [[maybe_unused]] volatile auto keepShell = &qml_register_types_Tesk_Shell;
    [[maybe_unused]] volatile auto keepPlayer = &qml_register_types_Tesk_Player;
    [[maybe_unused]] volatile auto keepMetadata = &qml_register_types_Tesk_Metadata;
    [[maybe_unused]] volatile auto keepScreens = &qml_register_types_Tesk_Screens;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Without a panel the view is loading.
    tesk::testing::expectNothingTurnedWhileShown("import Tesk.Screens\nLiveStateView { width: 640; height: 480 }", 20);
}
