#include "main.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

// Until the application shell exists, the window says which parts of the player are built.
extern "C" int tesk_app_main(void *window, int, const char *const *)
{
    auto *quickWindow = static_cast<QQuickWindow *>(window);
    if (!quickWindow)
        return 1;
    auto *engine = new QQmlEngine(quickWindow);
    auto *component = new QQmlComponent(engine, quickWindow);
    component->setData(R"(
import QtQuick
Rectangle {
    anchors.fill: parent
    color: "#05070D"
    Column {
        anchors.centerIn: parent
        spacing: 16
        Text { text: "TESK Player"; color: "white"; font.pixelSize: 48; anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            color: "#B0B8C8"; font.pixelSize: 20; horizontalAlignment: Text.AlignHCenter
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Built so far: platform kit, M3U parsing, playlist manifest and sections.\nThe shell, sources, playback and screens are not built yet."
        }
    }
}
)", QUrl());
    auto *item = qobject_cast<QQuickItem *>(component->create());
    if (!item)
        return 1;
    item->setParentItem(quickWindow->contentItem());
    item->setParent(quickWindow);
    QObject::connect(quickWindow, &QQuickWindow::widthChanged, item, [item, quickWindow] { item->setWidth(quickWindow->width()); });
    QObject::connect(quickWindow, &QQuickWindow::heightChanged, item, [item, quickWindow] { item->setHeight(quickWindow->height()); });
    item->setSize(quickWindow->size());
    return 0;
}
