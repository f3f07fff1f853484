import QtQuick
import Tesk.Shell

// The header of a settings page: icon, title, subtitle, a small spinner while busy or
// a hint at the right end, and a divider under it.
Item {
    id: header
    property string icon
    property string title
    property string subtitle
    property string hint
    property bool busy: false
    width: parent ? parent.width : 0
    height: 112

    Row {
        x: 48
        y: 32
        spacing: 14
        TeskIcon { anchors.verticalCenter: parent.verticalCenter; name: header.icon; size: 32; color: "#1E88E5" }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "settingsPageTitle"
                textFormat: Text.PlainText
                text: header.title
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 24
                font.weight: Font.Bold
            }
            Text {
                textFormat: Text.PlainText
                visible: text !== ""
                text: header.subtitle
                color: Qt.rgba(1, 1, 1, 0.55)
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
        }
    }
    TeskSpinner {
        visible: header.busy
        size: 24
        anchors.right: parent.right
        anchors.rightMargin: 48
        y: 44
    }
    Text {
        textFormat: Text.PlainText
        visible: !header.busy && header.hint !== ""
        anchors.right: parent.right
        anchors.rightMargin: 48
        y: 44
        text: header.hint
        color: Qt.rgba(1, 1, 1, 0.45)
        font.family: Theme.fontFamily
        font.pixelSize: 14
    }
    Rectangle {
        anchors.bottom: parent.bottom
        x: 48
        width: parent.width - 96
        height: 1
        color: Qt.rgba(1, 1, 1, 0.08)
    }
}
