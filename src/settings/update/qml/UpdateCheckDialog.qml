import QtQuick
import Tesk.Shell
import Tesk.Settings

// The manual update check over a black barrier at 80 %. State and keys:
// UpdateCheckDialogController.
FocusScope {
    id: dialog
    objectName: "updateCheckDialog"
    property UpdateCheckDialogController controller

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.8)
        MouseArea {
            anchors.fill: parent
            onClicked: if (dialog.controller) dialog.controller.barrierTapped()
        }
    }

    Rectangle {
        anchors.centerIn: parent
        width: 460
        height: content.height + 56
        radius: 20
        color: "#15171C"
        MouseArea { anchors.fill: parent }

        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 56
            spacing: 14

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48
                height: 48
                TeskIcon {
                    anchors.centerIn: parent
                    visible: dialog.controller !== null && !dialog.controller.checking
                    name: dialog.controller && dialog.controller.newer ? "system_update" : "check_circle"
                    size: 44
                    color: dialog.controller && dialog.controller.newer ? Theme.primary : "#30A46C"
                }
                Rectangle {
                    objectName: "updateCheckRing"
                    visible: dialog.controller !== null && dialog.controller.checking
                    anchors.centerIn: parent
                    width: 40
                    height: 40
                    radius: 20
                    color: "transparent"
                    border.width: 4
                    border.color: Qt.rgba(1, 1, 1, 0.2)
                    TeskSpinnerDot {
                        objectName: "updateCheckDot"
                        width: 10
                        // The dot's centre 2 px inside the ring's outer edge.
                        orbit: 18
                        color: Theme.primary
                        running: dialog.controller !== null && dialog.controller.checking
                    }
                }
            }
            Text {
                objectName: "updateCheckHeadline"
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: dialog.controller ? dialog.controller.headline : ""
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 22
                font.weight: Font.Bold
            }
            Text {
                objectName: "updateCheckVersion"
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: dialog.controller ? dialog.controller.versionLine : ""
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 16
            }
            Text {
                visible: text !== ""
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: dialog.controller ? dialog.controller.notes : ""
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 15
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: text !== ""
                textFormat: Text.PlainText
                text: dialog.controller ? dialog.controller.hint : ""
                color: Theme.textFaint
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }
}
