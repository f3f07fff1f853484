import QtQuick
import Tesk.Shell

// One button of the update dialogs: filled with the accent colour (primary) or
// outlined; a focused button shows a white ring.
Rectangle {
    id: button
    property string label
    property bool outlined: false
    property bool focused: false
    property color accent: Theme.primary
    signal tapped()

    implicitWidth: caption.implicitWidth + 48
    implicitHeight: 48
    radius: 12
    color: outlined ? "transparent" : accent
    border.width: focused ? 3 : (outlined ? 1 : 0)
    border.color: focused ? "white" : Qt.rgba(1, 1, 1, 0.5)
    Behavior on border.width { NumberAnimation { duration: 100 } }

    Text {
        id: caption
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: button.label
        color: "white"
        font.family: Theme.fontFamily
        font.pixelSize: 17
        font.weight: Font.DemiBold
    }
    MouseArea {
        anchors.fill: parent
        onClicked: button.tapped()
    }
}
