#include "playback/engine/player_qml_types.h"

#include <QQuickWindow>

// Generated with the QML module Tesk.Player; referencing it keeps the module's
// registration in programs that link the playback library without whole-archive.
void qml_register_types_Tesk_Player();

namespace tesk {

void registerPlayerQmlTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    [[maybe_unused]] volatile auto keepRegistration = &qml_register_types_Tesk_Player;
}

} // namespace tesk
