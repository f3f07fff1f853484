import QtQuick
import Tesk.Shell
import Tesk.Settings

// The device type dialog: the detected kind, one radio row per mode and "Cerrar".
// State and keys are in DeviceTypeDialogController.
FocusScope {
    id: dialog
    objectName: "deviceTypeDialog"
    property DeviceTypeDialogController controller

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    // A tap outside the dialog closes it.
    MouseArea {
        anchors.fill: parent
        onClicked: if (dialog.controller) dialog.controller.dismiss()
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.54)
    }

    Rectangle {
        anchors.centerIn: parent
        width: 420
        height: content.height + 48
        radius: 16
        color: "#13151F"
        border.color: Qt.rgba(1, 1, 1, 0.08)
        MouseArea { anchors.fill: parent }

        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 12
            Text {
                textFormat: Text.PlainText
                text: dialog.controller ? dialog.controller.title : ""
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.Bold
            }
            Text {
                objectName: "deviceTypeDetected"
                textFormat: Text.PlainText
                text: dialog.controller ? dialog.controller.detected : ""
                color: Theme.primary
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            Repeater {
                model: dialog.controller ? dialog.controller.rows : []
                delegate: Rectangle {
                    id: modeRow
                    required property int index
                    required property var modelData
                    readonly property bool focused: dialog.controller && dialog.controller.focusIndex === index
                    width: content.width
                    height: 52
                    radius: 10
                    color: focused ? Qt.rgba(0.118, 0.533, 0.898, 0.18) : "transparent"
                    border.width: focused ? 2 : 0
                    border.color: "#1E88E5"
                    Rectangle {
                        id: radio
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        radius: 10
                        color: "transparent"
                        border.width: 2
                        border.color: modeRow.modelData.selected ? Theme.primary : Qt.rgba(1, 1, 1, 0.5)
                        Rectangle {
                            anchors.centerIn: parent
                            visible: modeRow.modelData.selected
                            width: 10
                            height: 10
                            radius: 5
                            color: Theme.primary
                        }
                    }
                    Column {
                        anchors.left: radio.right
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            textFormat: Text.PlainText
                            text: modeRow.modelData.label
                            color: "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: text !== ""
                            text: modeRow.modelData.subtitle
                            color: Qt.rgba(1, 1, 1, 0.5)
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: dialog.controller.choose(modeRow.index)
                    }
                }
            }
            Rectangle {
                readonly property bool focused: dialog.controller && dialog.controller.focusIndex === 4
                anchors.right: parent.right
                width: closeText.implicitWidth + 32
                height: 40
                radius: 8
                color: focused ? Qt.rgba(0.118, 0.533, 0.898, 0.25) : "transparent"
                border.width: focused ? 2 : 1
                border.color: focused ? "#1E88E5" : Qt.rgba(1, 1, 1, 0.2)
                Text {
                    id: closeText
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: dialog.controller ? dialog.controller.closeLabel : ""
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: dialog.controller.choose(4)
                }
            }
        }
    }
}
