import QtQuick
import Tesk.Shell
import Tesk.Settings

// The metadata page: the six rows sharing the page's height, and the remote keyboard
// over them while a key is being typed (shown as bullets). State and keys are in
// MetadataSettingsScreen.
FocusScope {
    id: page
    objectName: "metadataSettingsView"
    property MetadataSettingsScreen controller

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    Rectangle {
        anchors.fill: parent
        color: "#0B0D14"
    }

    Item {
        id: content
        anchors.fill: parent
        opacity: page.controller && page.controller.editing ? 0.45 : 1

        SettingsPageHeader {
            id: header
            icon: "auto_awesome"
            title: page.controller ? page.controller.title : ""
            hint: page.controller ? page.controller.backHint : ""
        }
        Column {
            id: rows
            anchors.top: header.bottom
            anchors.topMargin: 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 32
            x: 48
            width: parent.width - 96
            spacing: 8
            readonly property real rowHeight: (height - spacing * 5) / 6
            Repeater {
                model: page.controller ? page.controller.rows : []
                delegate: SettingsPageRow {
                    required property int index
                    required property var modelData
                    objectName: "metadataRow" + index
                    width: rows.width
                    height: rows.rowHeight
                    title: modelData.title
                    subtitle: modelData.subtitle
                    dimSubtitle: modelData.placeholder
                    icon: modelData.icon
                    badge: modelData.badge
                    accent: modelData.accent
                    focused: page.controller && page.controller.focusedRow === index
                }
            }
        }
    }

    TeskFirestickKeyboardOverlay {
        objectName: "metadataKeyboard"
        anchors.fill: parent
        visible: page.controller && page.controller.editing
        controller: page.controller ? page.controller.keyboard : null
        title: page.controller ? page.controller.keyboardTexts.title : ""
        placeholder: page.controller ? page.controller.keyboardTexts.placeholder : ""
        hint: page.controller ? page.controller.keyboardTexts.hint : ""
        iconName: "vpn_key"
        masked: true
    }
}
