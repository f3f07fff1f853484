import QtQuick
import Tesk.Shell

// A yes/no question with two buttons; state and keys in ConfirmDialogController.
FocusScope {
    id: dialog
    property ConfirmDialogController controller

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.54) }
    MouseArea { anchors.fill: parent; onClicked: if (dialog.controller) dialog.controller.answer(false) }

    Rectangle {
        anchors.centerIn: parent
        width: 420
        height: content.height + 48
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.94)
        border.color: Qt.rgba(1, 1, 1, 0.08)
        MouseArea { anchors.fill: parent }
        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 16
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: dialog.controller ? dialog.controller.title : ""
                color: "white"; wrapMode: Text.Wrap
                font.family: Theme.fontFamily; font.pixelSize: 18; font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: dialog.controller ? dialog.controller.message : ""
                color: Qt.rgba(1, 1, 1, 0.75); wrapMode: Text.Wrap
                font.family: Theme.fontFamily; font.pixelSize: 14
            }
            Row {
                anchors.right: parent.right
                spacing: 12
                Repeater {
                    model: dialog.controller ? [dialog.controller.cancelLabel, dialog.controller.confirmLabel] : []
                    delegate: Rectangle {
                        required property int index
                        required property string modelData
                        readonly property bool lit: dialog.controller && dialog.controller.index === index
                        readonly property bool danger: index === 1 && dialog.controller && dialog.controller.destructive
                        width: label.implicitWidth + 32
                        height: 40
                        radius: 8
                        color: lit ? (danger ? "#E53935" : "#4F8EF7") : Qt.rgba(1, 1, 1, 0.08)
                        border.width: lit ? 0 : 1
                        border.color: danger ? "#E53935" : Qt.rgba(1, 1, 1, 0.2)
                        Text {
                            id: label
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: modelData
                            color: danger && !parent.lit ? "#E53935" : "white"
                            font.family: Theme.fontFamily; font.pixelSize: 14; font.weight: Font.DemiBold
                        }
                        MouseArea { anchors.fill: parent; onClicked: dialog.controller.answer(index === 1) }
                    }
                }
            }
        }
    }
}
