import QtQuick
import Tesk.Shell
import Tesk.Profiles

// The four-digit PIN entered with the arrows. All state and keys are in
// PinEntryOverlayController; a tap outside the card does nothing.
FocusScope {
    id: overlay
    objectName: "pinEntryOverlay"
    property PinEntryOverlayController controller

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    MouseArea { anchors.fill: parent }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.85)
    }

    Rectangle {
        id: card
        objectName: "pinCard"
        anchors.centerIn: parent
        width: 380
        height: content.height + 56
        radius: 20
        color: "#15171C"
        border.width: 2
        border.color: overlay.controller && overlay.controller.showError ? "#E53935" : Qt.rgba(1, 1, 1, 0.10)

        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 56
            spacing: 14

            TeskIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "lock"
                size: 36
                color: "white"
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: overlay.controller ? overlay.controller.heading : ""
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: text.length > 0
                text: overlay.controller ? overlay.controller.subtitle : ""
                color: Qt.rgba(1, 1, 1, 0.60)
                font.family: Theme.fontFamily
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                objectName: "lockText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: overlay.controller && overlay.controller.locked
                text: overlay.controller ? overlay.controller.lockText : ""
                color: "#FF9800"
                font.family: Theme.fontFamily
                font.pixelSize: 15
                wrapMode: Text.Wrap
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !(overlay.controller && overlay.controller.locked)
                spacing: overlay.controller && overlay.controller.length > 4 ? 6 : 16
                Repeater {
                    model: overlay.controller ? overlay.controller.length : 4
                    delegate: Rectangle {
                        id: box
                        required property int index
                        readonly property bool active: overlay.controller && overlay.controller.index === index
                                                        && !overlay.controller.verifying
                        readonly property bool filled: overlay.controller && overlay.controller.filled[index] === true
                        width: overlay.controller && overlay.controller.length > 4 ? 34 : 52
                        height: 64
                        radius: 12
                        color: Qt.rgba(1, 1, 1, 0.05)
                        border.width: active ? 2.5 : 1
                        border.color: overlay.controller && overlay.controller.showError ? "#E53935"
                                      : active ? "#4F8EF7" : Qt.rgba(1, 1, 1, 0.15)
                        Behavior on border.color { ColorAnimation { duration: 100 } }
                        Text {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: overlay.controller && overlay.controller.verifying ? "\u25CC"
                                  : box.filled ? "\u25CF"
                                  : box.active ? String(overlay.controller.currentDigit) : ""
                            color: "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: box.active && !box.filled ? 30 : 18
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "bottomText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: overlay.controller ? overlay.controller.bottomText : ""
                color: overlay.controller && overlay.controller.showError && !overlay.controller.locked
                       ? "#E53935" : Qt.rgba(1, 1, 1, 0.45)
                font.family: Theme.fontFamily
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }
    }
}
