import QtQuick
import Tesk.Shell

// The action panel: the source's name and kind over its five actions. Holds no state.
Rectangle {
    id: card
    property var controller
    width: 420
    height: content.height + 32
    radius: 16
    color: "#111318"
    border.color: Qt.rgba(1, 1, 1, 0.08)
    MouseArea { anchors.fill: parent } // taps on the card do not reach the scrim

    readonly property var colours: ({ "accent": "#3B82F6", "lightGrey": "#D1D5DB", "amber": "#F59E0B", "red": "#EF4444" })

    Column {
        id: content
        x: 16; y: 16
        width: parent.width - 32
        spacing: 6
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: card.controller ? card.controller.actionTitle : ""
            elide: Text.ElideRight
            color: "white"; font.family: Theme.fontFamily; font.pixelSize: 18; font.weight: Font.DemiBold
        }
        Text { textFormat: Text.PlainText; text: card.controller ? card.controller.actionKind : ""; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: 12 }
        Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.1) }
        Repeater {
            model: card.controller ? card.controller.actionRows : []
            delegate: Rectangle {
                id: actionRow
                required property int index
                required property var modelData
                readonly property bool focused: card.controller && card.controller.actionFocus === index && !modelData.disabled
                readonly property color tint: card.colours[modelData.colour] || "white"
                width: content.width; height: modelData.secondLine.length > 0 ? 56 : 44; radius: 8
                color: focused ? Qt.rgba(tint.r, tint.g, tint.b, 0.15) : "transparent"
                border.color: focused ? tint : "transparent"
                MouseArea { anchors.fill: parent; onClicked: card.controller.tapAction(actionRow.index) }
                Row {
                    x: 12; spacing: 12
                    anchors.verticalCenter: parent.verticalCenter
                    TeskIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: actionRow.modelData.icon
                        size: 18
                        color: actionRow.modelData.disabled ? Qt.rgba(0.5, 0.5, 0.5, 0.4)
                             : actionRow.focused ? actionRow.tint : Qt.rgba(actionRow.tint.r, actionRow.tint.g, actionRow.tint.b, 0.7)
                    }
                    Column {
                        Text {
                            textFormat: Text.PlainText
                            text: actionRow.modelData.label
                            color: actionRow.modelData.disabled ? "#6B7280" : actionRow.focused ? "white" : "#D1D5DB"
                            font.family: Theme.fontFamily; font.pixelSize: 15
                            font.weight: actionRow.focused ? Font.DemiBold : Font.Normal
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: actionRow.modelData.secondLine.length > 0
                            text: actionRow.modelData.secondLine
                            color: "#6B7280"; font.family: Theme.fontFamily; font.pixelSize: 12
                        }
                    }
                }
            }
        }
    }
}
