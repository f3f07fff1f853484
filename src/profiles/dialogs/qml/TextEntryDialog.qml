import QtQuick
import Tesk.Shell
import Tesk.Profiles

// One text field with a cancelling and a confirming button. The field has the focus
// and the keys; Done submits, Back reaches TextEntryDialogController and cancels.
FocusScope {
    id: dialog
    objectName: "textEntryDialog"
    property TextEntryDialogController controller

    focus: true
    Component.onCompleted: field.forceActiveFocus()
    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false

    MouseArea { anchors.fill: parent }
    Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.75) }

    Rectangle {
        anchors.centerIn: parent
        width: 440
        height: content.height + 56
        radius: 20
        color: "#15171C"
        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 56
            spacing: 16
            Rectangle {
                visible: dialog.controller && dialog.controller.hasAvatar
                anchors.horizontalCenter: parent.horizontalCenter
                width: 64
                height: 64
                radius: 32
                color: dialog.controller ? dialog.controller.avatarColor : "transparent"
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: dialog.controller ? dialog.controller.avatarInitial : ""
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 28
                    font.bold: true
                }
            }
            TeskIcon {
                visible: dialog.controller && !dialog.controller.hasAvatar && dialog.controller.icon !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                name: dialog.controller ? dialog.controller.icon : ""
                color: "#4F8EF7"
                size: 32
            }
            Text {
                textFormat: Text.PlainText
                objectName: "textEntryHeading"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: dialog.controller ? dialog.controller.heading : ""
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
            Rectangle {
                width: parent.width
                height: 48
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.06)
                border.color: field.activeFocus ? "#4F8EF7" : Qt.rgba(1, 1, 1, 0.15)
                TextInput {
                    id: field
                    objectName: "textEntryField"
                    anchors.fill: parent
                    anchors.margins: 12
                    text: dialog.controller ? dialog.controller.text : ""
                    maximumLength: dialog.controller ? dialog.controller.maxLength : 16
                    inputMethodHints: dialog.controller ? dialog.controller.inputHints : Qt.ImhNone
                    color: "white"
                    clip: true
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    onAccepted: if (dialog.controller) dialog.controller.submit(text)
                    Text {
                        textFormat: Text.PlainText
                        visible: field.text === ""
                        text: dialog.controller ? dialog.controller.hint : ""
                        color: Qt.rgba(1, 1, 1, 0.35)
                        font: field.font
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: dialog.controller && dialog.controller.showCounter
                anchors.right: parent.right
                text: field.text.length + "/" + (dialog.controller ? dialog.controller.maxLength : 0)
                color: Qt.rgba(1, 1, 1, 0.45)
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            Row {
                anchors.right: parent.right
                spacing: 12
                Repeater {
                    model: dialog.controller ? [dialog.controller.cancelLabel, dialog.controller.confirmLabel] : []
                    delegate: Rectangle {
                        required property int index
                        required property string modelData
                        width: 120
                        height: 44
                        radius: 10
                        color: index === 1 ? "#4F8EF7" : Qt.rgba(1, 1, 1, 0.08)
                        Text {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: parent.modelData
                            color: "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                if (!dialog.controller)
                                    return
                                if (index === 1)
                                    dialog.controller.submit(field.text)
                                else
                                    dialog.controller.cancel()
                            }
                        }
                    }
                }
            }
        }
    }
}
