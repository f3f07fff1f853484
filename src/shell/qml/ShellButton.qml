import QtQuick
import Tesk.Shell

// The focusable button of the welcome and error views: it grows and turns accent blue
// with a glow while focused. OK or a tap opens the playlist manager.
Rectangle {
    id: button
    property ShellScreen shell
    property string label
    property string iconName
    readonly property bool focused: activeFocus
    readonly property color accent: "#1E88E5"

    width: content.implicitWidth + 48
    height: 48
    radius: 12
    scale: focused ? 1.04 : 1
    color: focused ? accent : "#161B28"
    Behavior on scale { NumberAnimation { duration: 150 } }
    Behavior on color { ColorAnimation { duration: 150 } }
    Keys.onPressed: (event) => event.accepted = shell.managerButtonKeyPressed(event.key, event.isAutoRepeat)

    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.margins: -6
        radius: button.radius + 6
        color: button.accent
        opacity: button.focused ? 0.35 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 10
        TeskIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: button.iconName
            size: 18
            color: button.focused ? "#0A0C12" : "white"
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            color: button.focused ? "#0A0C12" : "white"
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.bold: true
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: button.shell.openPlaylistManager()
    }
}
