import QtQuick
import Tesk.Shell
import Tesk.Player

// The recordings list; state and keys in RecordingsScreen.
FocusScope {
    id: screen
    objectName: "recordingsScreen"
    property RecordingsScreen controller
    focus: true

    Keys.onPressed: (event) => event.accepted = controller.keyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: (event) => event.accepted = controller.keyReleased(event.key, event.isAutoRepeat)

    Rectangle { anchors.fill: parent; color: "#0A0C12" }

    Column {
        id: head
        x: 48; y: 36
        width: parent.width - 96
        spacing: 10
        Row {
            spacing: 12
            Rectangle { width: 14; height: 14; radius: 7; color: "#E53935"; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                text: "Grabaciones"; color: "white"
                font.family: Theme.fontFamily; font.pixelSize: 26; font.weight: Font.Bold
            }
            Text {
                textFormat: Text.PlainText
                objectName: "countText"
                anchors.verticalCenter: parent.verticalCenter
                text: screen.controller.countText; color: Qt.rgba(1, 1, 1, 0.6)
                font.family: Theme.fontFamily; font.pixelSize: 14
            }
        }
        Text {
            textFormat: Text.PlainText
            text: "OK reproducir   ·   mantén OK eliminar   ·   Back volver"
            color: Qt.rgba(1, 1, 1, 0.5); font.family: Theme.fontFamily; font.pixelSize: 13
        }
    }

    BusyRing { anchors.centerIn: parent; visible: screen.controller.loading; size: 40 }

    Column {
        objectName: "emptyView"
        anchors.centerIn: parent
        spacing: 12
        visible: !screen.controller.loading && screen.controller.items.length === 0
        TeskIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "videocam_off"; size: 48; color: Qt.rgba(1, 1, 1, 0.35) }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: "Aún no hay grabaciones.\nGraba un canal en vivo desde el reproductor."
            color: Qt.rgba(1, 1, 1, 0.7); font.family: Theme.fontFamily; font.pixelSize: 15
        }
    }

    ListView {
        id: list
        anchors.top: head.bottom
        anchors.topMargin: 24
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 48
        anchors.rightMargin: 48
        anchors.bottomMargin: 24
        spacing: 8
        clip: true
        visible: !screen.controller.loading
        model: screen.controller.items
        currentIndex: screen.controller.selected
        onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)
        delegate: Rectangle {
            required property var modelData
            required property int index
            readonly property bool lit: index === screen.controller.selected
            width: list.width
            height: 64
            radius: 10
            color: lit ? Qt.rgba(0.31, 0.557, 0.969, 0.14) : Qt.rgba(1, 1, 1, 0.03)
            border.width: lit ? 2 : 1
            border.color: lit ? "#4F8EF7" : Qt.rgba(1, 1, 1, 0.08)
            TeskIcon {
                x: 16; anchors.verticalCenter: parent.verticalCenter
                name: "play_arrow"; size: 24; color: parent.lit ? "#4F8EF7" : Qt.rgba(1, 1, 1, 0.6)
            }
            Column {
                x: 56; anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 72
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    width: parent.width; elide: Text.ElideRight; maximumLineCount: 1
                    text: modelData.name; color: "white"
                    font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    text: modelData.detail; color: Qt.rgba(1, 1, 1, 0.55)
                    font.family: Theme.fontFamily; font.pixelSize: 12
                }
            }
        }
    }
}
