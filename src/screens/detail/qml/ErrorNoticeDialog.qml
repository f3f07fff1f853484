import QtQuick
import Tesk.Shell
import Tesk.Screens

// A notice with one button; state and keys in ErrorNoticeDialogController.
FocusScope {
    id: dialog
    property ErrorNoticeDialogController controller

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.54) }
    MouseArea { anchors.fill: parent }

    Rectangle {
        objectName: "errorNotice"
        anchors.centerIn: parent
        width: 420
        height: content.height + 48
        radius: 16
        color: "#151823"
        border.color: Qt.rgba(1, 1, 1, 0.08)
        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 14
            TeskIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "error_outline"
                size: 40
                color: "#E53935"
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: dialog.controller ? dialog.controller.title : ""
                color: "white"; wrapMode: Text.Wrap
                font.family: Theme.fontFamily; font.pixelSize: 18; font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: dialog.controller ? dialog.controller.message : ""
                color: Qt.rgba(1, 1, 1, 0.75); wrapMode: Text.Wrap
                font.family: Theme.fontFamily; font.pixelSize: 14
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: label.implicitWidth + 40
                height: 40
                radius: 8
                color: "#4F8EF7"
                Text {
                    id: label
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: dialog.controller ? dialog.controller.buttonLabel : ""
                    color: "white"
                    font.family: Theme.fontFamily; font.pixelSize: 14; font.weight: Font.DemiBold
                }
                MouseArea { anchors.fill: parent; onClicked: if (dialog.controller) dialog.controller.dismiss() }
            }
        }
    }
}
