import QtQuick
import Tesk.Shell

// One row of a settings page that draws its own rows: icon, title, subtitle and, at
// the right, a small badge or chip. Focused: framed and tinted in its accent (120 ms).
Rectangle {
    id: row
    property string title
    property string subtitle
    property string icon
    property color accent: "#1E88E5"
    property string badge
    property bool focused: false
    property bool dimSubtitle: false

    height: 68
    radius: 12
    color: focused ? Qt.rgba(accent.r, accent.g, accent.b, 0.16) : "#14161E"
    border.width: focused ? 2 : 1
    border.color: focused ? accent : Qt.rgba(1, 1, 1, 0.06)
    Behavior on color { ColorAnimation { duration: 120 } }

    TeskIcon {
        id: rowIcon
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        name: row.icon
        size: 24
        color: row.focused ? row.accent : Qt.rgba(1, 1, 1, 0.65)
    }
    Column {
        anchors.left: rowIcon.right
        anchors.leftMargin: 14
        anchors.right: badgeBox.visible ? badgeBox.left : parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Text {
            objectName: "settingsRowTitle"
            textFormat: Text.PlainText
            width: parent.width
            text: row.title
            elide: Text.ElideRight
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: row.focused ? Font.Bold : Font.DemiBold
        }
        Text {
            objectName: "settingsRowSubtitle"
            textFormat: Text.PlainText
            width: parent.width
            visible: text !== ""
            text: row.subtitle
            elide: Text.ElideRight
            color: Qt.rgba(1, 1, 1, row.dimSubtitle ? 0.35 : 0.55)
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }
    Rectangle {
        id: badgeBox
        visible: row.badge !== ""
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: badgeText.implicitWidth + 20
        height: badgeText.implicitHeight + 8
        radius: height / 2
        color: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, row.focused ? 0.3 : 0.14)
        Text {
            id: badgeText
            objectName: "settingsRowBadge"
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: row.badge
            color: row.focused ? "white" : row.accent
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
    }
}
