import QtQuick
import Tesk.Shell

// The audio-delay panel.
Rectangle {
    property string delayText
    property string title
    width: 300
    height: 170
    radius: 14
    color: Qt.rgba(0.07, 0.09, 0.13, 0.96)
    border.color: "#4F8EF7"
    Column {
        anchors.centerIn: parent
        spacing: 8
        TeskIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "sync_alt"; size: 26; color: "#4F8EF7" }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.parent.title; color: "white"
            font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.DemiBold
        }
        Text {
            textFormat: Text.PlainText
            objectName: "delayText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.parent.delayText; color: "#4F8EF7"
            font.family: Theme.fontFamily; font.pixelSize: 30; font.weight: Font.Bold
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: "←/→ ajustar · OK/Back cerrar"; color: Qt.rgba(1, 1, 1, 0.6)
            font.family: Theme.fontFamily; font.pixelSize: 12
        }
    }
}
