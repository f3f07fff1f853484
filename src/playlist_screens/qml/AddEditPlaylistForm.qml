import QtQuick
import Tesk.Shell

// The add and edit form: the kinds on the left, the kind's inputs with Save and Cancel
// on the right. Holds no state; hidden inputs show only bullets (the controller gives
// their display text), so no secret is ever drawn.
Rectangle {
    id: form
    property var controller
    color: "black"
    MouseArea { anchors.fill: parent } // covers the page

    readonly property bool sourcesActive: controller ? controller.sourcesColumnActive : true

    Column {
        id: headerBlock
        x: 32; y: 24
        width: parent.width - 64
        spacing: 12
        Row {
            spacing: 12
            Text { textFormat: Text.PlainText; text: form.controller ? form.controller.formTitle : ""; color: "white"; font.family: Theme.fontFamily; font.pixelSize: 22; font.weight: Font.Bold }
            Rectangle {
                width: tag.implicitWidth + 16; height: 26; radius: 13; color: Qt.rgba(0.23, 0.51, 0.96, 0.2)
                Text { id: tag; textFormat: Text.PlainText; anchors.centerIn: parent; text: form.controller ? form.controller.formModeLabel : ""; color: "#93C5FD"; font.family: Theme.fontFamily; font.pixelSize: 13 }
            }
        }
        Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.1) }
    }

    Column {
        id: typeColumn
        x: 32; anchors.top: headerBlock.bottom; anchors.topMargin: 16
        width: 210
        spacing: 4
        Text { textFormat: Text.PlainText; text: "SOURCE TYPE"; color: form.sourcesActive ? "#3B82F6" : Theme.textFaint; font.family: Theme.fontFamily; font.pixelSize: 12; font.weight: Font.DemiBold }
        Repeater {
            model: form.controller ? form.controller.formTypes : []
            delegate: Rectangle {
                id: typeRow
                required property int index
                required property var modelData
                readonly property bool selected: form.controller && form.controller.typeIndex === index
                readonly property bool focused: selected && form.sourcesActive
                width: typeColumn.width; height: 40; radius: 8
                color: focused ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
                border.color: focused ? "#3B82F6" : "transparent"
                MouseArea { anchors.fill: parent; onClicked: form.controller.tapType(typeRow.index) }
                Row {
                    x: 10; spacing: 10; anchors.verticalCenter: parent.verticalCenter
                    TeskIcon { anchors.verticalCenter: parent.verticalCenter; name: typeRow.modelData.icon; size: 18; color: "white" }
                    Text { textFormat: Text.PlainText; text: typeRow.modelData.label; color: typeRow.focused ? "white" : typeRow.selected ? "#3B82F6" : Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: 14 }
                }
                Rectangle { visible: typeRow.selected; width: 6; height: 6; radius: 3; color: "#3B82F6"; anchors.right: parent.right; anchors.rightMargin: 10; anchors.verticalCenter: parent.verticalCenter }
            }
        }
        Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.1) }
        Text { textFormat: Text.PlainText; text: "COMING SOON"; color: Theme.textFaint; font.family: Theme.fontFamily; font.pixelSize: 12 }
        Row {
            spacing: 10; opacity: 0.4
            TeskIcon { anchors.verticalCenter: parent.verticalCenter; name: "qr_code"; size: 18; color: "white" }
            Text { textFormat: Text.PlainText; text: "Provider Code"; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: 14 }
            Text { textFormat: Text.PlainText; text: "Soon"; color: "#F59E0B"; font.family: Theme.fontFamily; font.pixelSize: 11 }
        }
    }
    Rectangle { id: columnLine; anchors.left: typeColumn.right; anchors.leftMargin: 16; anchors.top: typeColumn.top; width: 1; height: 360; color: Qt.rgba(1, 1, 1, 0.1) }

    Column {
        id: fieldsColumn
        anchors.left: columnLine.right; anchors.leftMargin: 24
        anchors.right: parent.right; anchors.rightMargin: 32
        anchors.top: typeColumn.top
        spacing: 12
        Repeater {
            model: form.controller ? form.controller.formFields : []
            delegate: Column {
                id: field
                required property int index
                required property var modelData
                readonly property bool focused: !form.sourcesActive && form.controller && form.controller.fieldIndex === index
                readonly property bool editing: form.controller && form.controller.editingInput === modelData.input
                width: fieldsColumn.width
                spacing: 4
                Text { textFormat: Text.PlainText; text: field.modelData.label; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: 12 }
                Rectangle {
                    width: parent.width; height: 44; radius: 8
                    color: Qt.rgba(1, 1, 1, 0.06)
                    border.color: field.editing ? "#22C55E" : field.focused ? "#3B82F6" : "transparent"
                    Text {
                        textFormat: Text.PlainText
                        objectName: "fieldText"
                        anchors.verticalCenter: parent.verticalCenter
                        x: 12; width: parent.width - 24
                        elide: Text.ElideLeft
                        text: field.modelData.display.length > 0 ? field.modelData.display + (field.editing ? "\u2502" : "")
                                                                 : (field.editing ? "\u2502" : field.modelData.hint)
                        color: field.modelData.display.length > 0 ? "white" : Theme.textFaint
                        font.family: Theme.fontFamily; font.pixelSize: 15
                    }
                }
            }
        }
        Row {
            visible: form.controller && form.controller.message.length > 0
            width: parent.width
            spacing: 6
            TeskIcon { name: "warning"; size: 18; color: "#EF4444" }
            Text {
                textFormat: Text.PlainText
                width: parent.width - 24
                wrapMode: Text.Wrap
                text: form.controller ? form.controller.message : ""
                color: "#EF4444"; font.family: Theme.fontFamily; font.pixelSize: 14
            }
        }
        Row {
            spacing: 12
            FormButton {
                icon: "check"
                label: "Save"
                primary: true
                focused: !form.sourcesActive && form.controller && form.controller.fieldIndex === form.controller.saveIndex
                onTapped: form.controller.tapSave()
            }
            FormButton {
                icon: "close"
                label: "Cancel"
                focused: !form.sourcesActive && form.controller && form.controller.fieldIndex === form.controller.cancelIndex
                onTapped: form.controller.tapCancel()
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        anchors.bottom: parent.bottom; anchors.bottomMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        text: "\u2190 \u2192 Switch column  \u00B7  \u2191\u2193 Navigate  \u00B7  Select to activate  \u00B7  Back to close"
        color: Theme.textFaint; font.family: Theme.fontFamily; font.pixelSize: 13
    }

    component FormButton: Rectangle {
        id: button
        property string icon
        property string label
        property bool primary
        property bool focused
        signal tapped()
        width: 140; height: 44; radius: 10
        color: primary ? (focused ? "#3B82F6" : Qt.rgba(0.23, 0.51, 0.96, 0.5)) : (focused ? Qt.rgba(1, 1, 1, 0.2) : Qt.rgba(1, 1, 1, 0.06))
        border.color: focused ? "white" : "transparent"
        MouseArea { anchors.fill: parent; onClicked: button.tapped() }
        Row {
            anchors.centerIn: parent
            spacing: 6
            TeskIcon { anchors.verticalCenter: parent.verticalCenter; name: button.icon; size: 18; color: "white" }
            Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: button.label; color: "white"; font.family: Theme.fontFamily; font.pixelSize: 15 }
        }
    }
}
