import QtQuick
import Tesk.Shell

// The floating message of the root's SnackBarHost: 40 from the sides, 24 from the bottom.
Item {
    id: bar
    property SnackBarHost host

    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    anchors.leftMargin: 40
    anchors.rightMargin: 40
    anchors.bottomMargin: 24
    height: box.height
    visible: opacity > 0
    opacity: host && host.visible ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 150 } }

    // The shadow stands in for the card's elevation.
    Rectangle {
        anchors.fill: box
        anchors.topMargin: 4
        anchors.bottomMargin: -4
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.45)
    }
    Rectangle {
        id: box
        width: parent.width
        height: label.implicitHeight + 28
        radius: 10
        color: "#182030"
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            text: bar.host ? bar.host.text : ""
            // Messages carry channel and station names from playlists: never markup.
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
            wrapMode: Text.Wrap
        }
    }
}
