import QtQuick
import Tesk.Shell

// One option card: icon, title, subtitle (or value), the value again at the right when
// the card has both, and the glyph of its kind. Focused: framed and tinted in its accent.
Rectangle {
    id: row
    property var card: ({})
    property bool focused: false
    signal tapped()
    readonly property color accent: card.accent !== undefined ? card.accent : "#1E88E5"

    height: 72
    radius: 12
    color: focused ? Qt.rgba(accent.r, accent.g, accent.b, 0.16) : "#14161E"
    border.width: focused ? 2 : 1
    border.color: focused ? accent : Qt.rgba(1, 1, 1, 0.06)
    opacity: card.disabled ? 0.45 : 1

    // A soft glow around the focused card.
    Rectangle {
        visible: row.focused
        anchors.fill: parent
        anchors.margins: -4
        z: -1
        radius: row.radius + 4
        color: "transparent"
        border.width: 4
        border.color: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.22)
    }

    Rectangle {
        id: iconBox
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 42
        height: 42
        radius: 10
        color: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.14)
        TeskIcon { anchors.centerIn: parent; name: row.card.icon || ""; size: 22; color: row.accent }
    }
    Column {
        anchors.left: iconBox.right
        anchors.leftMargin: 14
        anchors.right: valueText.visible ? valueText.left : glyph.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Text {
            textFormat: Text.PlainText
            objectName: "settingsOptionTitle"
            width: parent.width
            text: row.card.title || ""
            elide: Text.ElideRight
            maximumLineCount: 1
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: row.focused ? Font.Bold : Font.DemiBold
        }
        Text {
            textFormat: Text.PlainText
            objectName: "settingsOptionSecondLine"
            width: parent.width
            visible: text !== ""
            text: row.card.secondLine || ""
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Qt.rgba(1, 1, 1, 0.55)
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }
    Text {
        id: valueText
        textFormat: Text.PlainText
        objectName: "settingsOptionValue"
        visible: text !== ""
        anchors.right: glyph.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, 260)
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideLeft
        text: row.card.valueRight || ""
        color: row.focused ? row.accent : Qt.rgba(1, 1, 1, 0.45)
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    TeskIcon {
        id: glyph
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: name !== "" ? 22 : 0
        name: row.card.glyph || ""
        size: 22
        color: row.focused ? row.accent : Qt.rgba(1, 1, 1, 0.4)
    }
    MouseArea {
        anchors.fill: parent
        enabled: !row.card.disabled
        onClicked: row.tapped()
    }
}
