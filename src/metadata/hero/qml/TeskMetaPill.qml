import QtQuick
import Tesk.Shell

// A small rounded label of a hero panel.
Rectangle {
    id: pill
    property string text
    implicitWidth: label.implicitWidth + 16
    implicitHeight: 22
    radius: 11
    color: Qt.rgba(1, 1, 1, 0.14)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.18)
    Text {
        id: label
        anchors.centerIn: parent
        text: pill.text
        textFormat: Text.PlainText
        color: "white"
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }
}
