import QtQuick
import Tesk.Shell
import Tesk.Profiles

// The new recovery code, shown once. Keys in RecoveryCodeDialogController.
FocusScope {
    id: dialog
    objectName: "recoveryCodeDialog"
    property RecoveryCodeDialogController controller

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    MouseArea { anchors.fill: parent }
    Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.85) }

    Rectangle {
        anchors.centerIn: parent
        width: 420
        height: content.height + 56
        radius: 20
        color: "#15171C"
        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 56
            spacing: 16
            TeskIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "warning"; color: "#FF9800"; size: 36 }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: dialog.controller ? dialog.controller.heading : ""
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            TextEdit {
                objectName: "recoveryCode"
                anchors.horizontalCenter: parent.horizontalCenter
                readOnly: true
                selectByMouse: true
                text: dialog.controller ? dialog.controller.code : ""
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 34
                font.letterSpacing: 8
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 180
                height: 48
                radius: 12
                color: "#4F8EF7"
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: dialog.controller ? dialog.controller.buttonText : ""
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    font.bold: true
                }
                MouseArea { anchors.fill: parent; onClicked: if (dialog.controller) dialog.controller.confirm() }
            }
        }
    }
}
