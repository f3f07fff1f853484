import QtQuick
import Tesk.Shell

// The profile row at the top of the sidebar, in its expanded and collapsed forms.
Item {
    id: header
    property bool expanded
    property bool focused
    property string caption
    signal tapped()
    readonly property color blue: "#3B82F6"
    height: 48

    Rectangle {
        anchors.fill: parent
        color: header.focused ? Qt.rgba(0.231, 0.510, 0.965, 0.12) : "transparent"
    }
    Rectangle {
        visible: header.expanded
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        height: 24
        width: header.focused ? 3 : 0
        color: header.blue
        Behavior on width { NumberAnimation { duration: 70 } }
    }
    Rectangle {
        visible: !header.expanded && header.focused
        y: 12
        width: 3
        height: parent.height - 24
        radius: 2
        color: header.blue
    }
    Row {
        visible: header.expanded
        x: 13
        height: parent.height
        spacing: 8
        ProfileAvatarDot { anchors.verticalCenter: parent.verticalCenter; size: 24 }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: header.width - 13 - 24 - 16
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: ShellActiveProfile.name
                clip: true
                maximumLineCount: 1
                color: header.focused ? header.blue : "white"
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.bold: true
            }
            Text {
                textFormat: Text.PlainText
                text: header.caption
                color: Qt.rgba(1, 1, 1, 0.4)
                font.family: Theme.fontFamily
                font.pixelSize: 10
            }
        }
    }
    ProfileAvatarDot {
        visible: !header.expanded
        anchors.centerIn: parent
        size: 24
    }
    MouseArea {
        anchors.fill: parent
        onClicked: header.tapped()
    }
}
