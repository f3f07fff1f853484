import QtQuick
import Tesk.Shell
import Tesk.Settings

// The update offer over a black barrier at 80 %. State and keys: AppUpdateDialogController.
FocusScope {
    id: dialog
    objectName: "appUpdateDialog"
    property AppUpdateDialogController controller
    readonly property color accent: controller && controller.required ? "#E5484D" : Theme.primary

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    Rectangle {
        objectName: "updateBarrier"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.8)
        MouseArea {
            anchors.fill: parent
            onClicked: if (dialog.controller) dialog.controller.barrierTapped()
        }
    }

    Rectangle {
        objectName: "updatePanel"
        visible: dialog.controller !== null && dialog.controller.hasRecord
        anchors.centerIn: parent
        width: 520
        height: content.height + 56
        radius: 20
        color: "#15171C"
        border.color: Qt.rgba(dialog.accent.r, dialog.accent.g, dialog.accent.b, 0.5)
        MouseArea { anchors.fill: parent }

        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 56
            spacing: 14

            Row {
                spacing: 12
                TeskIcon {
                    name: dialog.controller && dialog.controller.required ? "warning" : "system_update"
                    size: 30
                    color: dialog.accent
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    textFormat: Text.PlainText
                    text: dialog.controller ? dialog.controller.title : ""
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 24
                    font.weight: Font.Bold
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Text {
                objectName: "updateVersionLine"
                textFormat: Text.PlainText
                text: dialog.controller ? dialog.controller.versionLine : ""
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 17
            }
            Rectangle {
                visible: dialog.controller !== null && dialog.controller.notes !== ""
                width: parent.width
                height: Math.min(notesText.implicitHeight + 24, 180)
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.06)
                clip: true
                Text {
                    id: notesText
                    textFormat: Text.PlainText
                    x: 12
                    y: 12
                    width: parent.width - 24
                    wrapMode: Text.Wrap
                    text: dialog.controller ? dialog.controller.notes : ""
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                }
            }
            Text {
                visible: text !== ""
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: dialog.controller ? dialog.controller.requiredText : ""
                color: "#E5484D"
                font.family: Theme.fontFamily
                font.pixelSize: 16
            }
            Text {
                objectName: "updateNotice"
                visible: text !== ""
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: dialog.controller ? dialog.controller.notice : ""
                color: dialog.controller && dialog.controller.noticeIsError ? "#E5484D" : "#F5A524"
                font.family: Theme.fontFamily
                font.pixelSize: 16
            }
            Column {
                visible: dialog.controller !== null && dialog.controller.showsProgress
                width: parent.width
                spacing: 8
                Rectangle {
                    id: track
                    objectName: "updateProgressTrack"
                    width: parent.width
                    height: 8
                    radius: 4
                    color: Qt.rgba(1, 1, 1, 0.12)
                    clip: true
                    readonly property real value: dialog.controller ? dialog.controller.progress : 0
                    Rectangle {
                        objectName: "updateProgressBar"
                        height: parent.height
                        radius: 4
                        color: dialog.accent
                        width: track.value >= 0 ? parent.width * track.value : parent.width / 3
                        x: track.value >= 0 ? 0 : runningX
                        property real runningX: 0
                        SequentialAnimation on runningX {
                            running: track.value < 0 && track.visible
                            loops: Animation.Infinite
                            NumberAnimation { from: -track.width / 3; to: track.width; duration: 1200 }
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    text: dialog.controller ? dialog.controller.progressLine : ""
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                }
                Text {
                    textFormat: Text.PlainText
                    text: dialog.controller ? dialog.controller.progressHint : ""
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
            }
            Row {
                anchors.right: parent.right
                spacing: 12
                Repeater {
                    model: dialog.controller ? dialog.controller.buttons : []
                    delegate: UpdateButton {
                        required property int index
                        required property string modelData
                        label: modelData
                        outlined: dialog.controller && index === dialog.controller.outlinedIndex
                        focused: dialog.controller && index === dialog.controller.focusIndex
                        accent: dialog.accent
                        onTapped: dialog.controller.activate(index)
                    }
                }
            }
            Text {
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
