import QtQuick
import Tesk.Shell

// One action of the detail page: icon and label, highlighted when focused. A click or
// tap reports itself; the page runs the action as OK would.
Rectangle {
    id: chip
    property string label
    property string icon
    property bool focused: false
    signal tapped()
    width: row.implicitWidth + 32
    height: 44
    radius: 22
    color: focused ? Qt.rgba(1, 1, 1, 0.22) : Qt.rgba(1, 1, 1, 0.07)
    border.width: focused ? 2.5 : 1
    border.color: focused ? "white" : Qt.rgba(1, 1, 1, 0.18)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        TeskIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: chip.icon
            size: 20
            color: chip.focused ? "white" : Qt.rgba(1, 1, 1, 0.75)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: chip.label
            color: chip.focused ? "white" : Qt.rgba(1, 1, 1, 0.75)
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: chip.focused ? Font.Bold : Font.Medium
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.tapped()
    }
}
