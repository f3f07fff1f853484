import QtQuick
import Tesk.Shell

// The header row of the live full-screen player: back button, title and subtitle,
// and the LIVE badge at the right end.
Rectangle {
    id: header
    property string title
    property string subtitle
    signal back()

    height: 64
    color: "#CC0A0C12"

    Rectangle {
        id: backButton
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 40; height: 40; radius: 20
        color: Qt.rgba(1, 1, 1, 0.08)
        TeskIcon { anchors.centerIn: parent; name: "arrow_back"; size: 22; color: "white" }
        MouseArea { anchors.fill: parent; onClicked: header.back() }
    }
    Column {
        anchors.left: backButton.right
        anchors.leftMargin: 12
        anchors.right: badge.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        Text {
            textFormat: Text.PlainText
            width: parent.width; elide: Text.ElideRight; maximumLineCount: 1
            text: header.title; color: "white"
            font.family: Theme.fontFamily; font.pixelSize: 16; font.weight: Font.DemiBold
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width; elide: Text.ElideRight; maximumLineCount: 1
            visible: header.subtitle.length > 0
            text: header.subtitle; color: Qt.rgba(1, 1, 1, 0.62)
            font.family: Theme.fontFamily; font.pixelSize: 12
        }
    }
    PlayerLiveBadge {
        id: badge
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
    }
}
