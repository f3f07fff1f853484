/*
 * Selects OpenGL for Qt Quick and registers the player types with QML, once per process.
 */
#include "core/player/player_qml_types.h"

#include "core/player/mpv_player.h"
#include "core/player/mpv_video_item.h"

#include <QQuickWindow>
#include <QtQml/qqml.h>

namespace tesk {

void registerPlayerQmlTypes()
{
    static bool registered = false;
    if (registered)
        return;
    // A plain flag without a lock, so calls are expected from one thread.
    registered = true;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    qmlRegisterType<MpvVideoItem>("Tesk.Player", 1, 0, "MpvVideoItem");
    qmlRegisterUncreatableType<MpvPlayer>("Tesk.Player", 1, 0, "MpvPlayer",
                                          QStringLiteral("Players are made by the player controllers"));
}

} // namespace tesk
