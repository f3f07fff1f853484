import QtQuick
import Tesk.Shell

// The "My lists" cards of the settings section. State and keys are in
// PlaylistsSettingsSection.
FocusScope {
    id: section
    property var controller

    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    Column {
        anchors.fill: parent
        anchors.margins: 32
        spacing: 12
        Text { textFormat: Text.PlainText; text: section.controller ? section.controller.title : ""; color: "white"; font.family: Theme.fontFamily; font.pixelSize: 24; font.weight: Font.Bold }
        Text { textFormat: Text.PlainText; text: section.controller ? section.controller.subtitle : ""; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: 14 }
        Repeater {
            model: section.controller ? section.controller.cards : []
            delegate: Rectangle {
                id: card
                required property int index
                required property var modelData
                readonly property bool focused: section.activeFocus && section.controller.focus === index
                width: parent ? parent.width : 0; height: 72; radius: 12
                color: focused ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(1, 1, 1, 0.04)
                border.color: focused ? "#3B82F6" : "transparent"
                MouseArea { anchors.fill: parent; onClicked: section.controller.tapCard(card.index) }
                TeskIcon { x: 16; anchors.verticalCenter: parent.verticalCenter; name: card.modelData.icon; color: "white"; size: 26 }
                Column {
                    x: 56; anchors.verticalCenter: parent.verticalCenter
                    Text { textFormat: Text.PlainText; text: card.modelData.title; color: "white"; font.family: Theme.fontFamily; font.pixelSize: 16; font.weight: Font.DemiBold }
                    Text { textFormat: Text.PlainText; text: card.modelData.subtitle; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: 13 }
                }
                Row {
                    anchors.right: parent.right; anchors.rightMargin: 16; anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Text { textFormat: Text.PlainText; text: card.modelData.value; color: Theme.textFaint; font.family: Theme.fontFamily; font.pixelSize: 13 }
                    TeskIcon { anchors.verticalCenter: parent.verticalCenter; name: card.modelData.kind === "action" ? "play_arrow" : "chevron_right"; color: Theme.textMuted; size: 18 }
                }
            }
        }
    }
}
