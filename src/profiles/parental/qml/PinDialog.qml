import QtQuick
import Tesk.Shell
import Tesk.Profiles

// The security PIN keypad over a black page. All state and keys are in PinDialogController.
FocusScope {
    id: page
    objectName: "securityPinDialog"
    property PinDialogController controller

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    Rectangle {
        anchors.fill: parent
        color: "black"
        MouseArea { anchors.fill: parent }
    }

    Rectangle {
        anchors.centerIn: parent
        width: 320
        height: content.height + 48
        radius: 20
        color: "#15171C"

        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 12

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 56
                radius: 28
                color: Qt.rgba(0x4F / 255, 0x8E / 255, 0xF7 / 255, 0.18)
                TeskIcon {
                    anchors.centerIn: parent
                    name: "lock"
                    size: 28
                    color: "#4F8EF7"
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Enter PIN"
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                Repeater {
                    model: 4
                    delegate: Rectangle {
                        required property int index
                        width: 14
                        height: 14
                        radius: 7
                        color: page.controller && index < page.controller.enteredCount ? "#4F8EF7" : Qt.rgba(1, 1, 1, 0.15)
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "errorText"
                width: parent.width
                height: 20
                horizontalAlignment: Text.AlignHCenter
                text: page.controller ? page.controller.errorText : ""
                color: "#E53935"
                font.family: Theme.fontFamily
                font.pixelSize: 13
                elide: Text.ElideRight
            }
            Grid {
                anchors.horizontalCenter: parent.horizontalCenter
                columns: 3
                columnSpacing: 4
                rowSpacing: 6
                Repeater {
                    model: page.controller ? page.controller.keys : []
                    delegate: Rectangle {
                        id: key
                        required property int index
                        required property string modelData
                        readonly property bool focused: page.controller && page.controller.focusRow * 3 + page.controller.focusColumn === index
                        // The pad's last row is erase, 0, confirm: the two outer keys draw as icons.
                        readonly property string keyIcon: index === 9 ? "backspace" : index === 11 ? "check" : ""
                        width: 64
                        height: 48
                        radius: 10
                        color: focused ? (index === 11 ? "#4F8EF7" : index === 9 ? Qt.rgba(1, 1, 1, 0.25)
                                                                                          : Qt.rgba(0x4F / 255, 0x8E / 255, 0xF7 / 255, 0.25))
                                       : Qt.rgba(1, 1, 1, 0.06)
                        border.width: focused ? 2 : 0
                        border.color: "#4F8EF7"
                        Behavior on color { ColorAnimation { duration: 100 } }
                        Text {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            visible: key.keyIcon === ""
                            text: key.modelData
                            color: "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: 20
                        }
                        TeskIcon {
                            anchors.centerIn: parent
                            visible: key.keyIcon !== ""
                            name: key.keyIcon
                            size: 24
                            color: "white"
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: if (page.controller) page.controller.press(key.modelData)
                        }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Cancel"
                color: Qt.rgba(1, 1, 1, 0.6)
                font.family: Theme.fontFamily
                font.pixelSize: 14
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (page.controller) page.controller.cancel()
                }
            }
        }
    }
}
