import QtQuick
import Tesk.Shell

// The greeting over the whole shell. It never takes taps or the keyboard focus.
Item {
    id: splash
    objectName: "welcomeSplash"
    property ProfileWelcomeSplash controller: ProfileWelcomeSplash {}
    enabled: false
    opacity: controller.shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 350 } }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.82)
    }
    Column {
        anchors.centerIn: parent
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 108
            height: 108
            radius: 22
            color: ShellActiveProfile.color
            Rectangle {
                z: -1
                anchors.fill: parent
                anchors.margins: -4
                radius: 26
                color: ShellActiveProfile.color
                opacity: 0.3
            }
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: ShellActiveProfile.initial
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 48
                font.weight: Font.ExtraBold
            }
        }
        Item { width: 1; height: 22 }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: splash.controller.greeting
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 26
            font.bold: true
        }
        Item { width: 1; height: 6 }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: splash.controller.subtitle
            color: Qt.rgba(1, 1, 1, 0.45)
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }
}
