import QtQuick
import Tesk.Shell
import Tesk.Profiles

// The question before a profile is removed. Keys in ProfileDeleteDialogController.
FocusScope {
    id: dialog
    objectName: "profileDeleteDialog"
    property ProfileDeleteDialogController controller

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    // A tap outside the card answers no.
    MouseArea { anchors.fill: parent; onClicked: if (dialog.controller) dialog.controller.answer(false) }
    Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.75) }

    Rectangle {
        anchors.centerIn: parent
        width: 440
        height: content.height + 56
        radius: 20
        color: "#15171C"
        MouseArea { anchors.fill: parent }
        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 56
            spacing: 14
            TeskIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "close"; color: "#E53935"; size: 36 }
            Text {
                textFormat: Text.PlainText
                objectName: "profileDeleteTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: dialog.controller ? dialog.controller.title : ""
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: dialog.controller ? dialog.controller.message : ""
                color: Qt.rgba(1, 1, 1, 0.7)
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: dialog.controller ? dialog.controller.hint : ""
                color: Qt.rgba(1, 1, 1, 0.45)
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }
}
