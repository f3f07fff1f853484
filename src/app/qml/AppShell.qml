import QtQuick
import Tesk.Shell

// The place of the shell (sidebar, list column, section body) behind the terms gate.
// Until the shell's screens are part of the program it shows the product's name.
FocusScope {
    objectName: "appShell"
    focus: true

    Rectangle {
        anchors.fill: parent
        color: "#05070D"
    }
    Text {
        anchors.centerIn: parent
        text: "TESK Player"
        color: "white"
        font.family: Theme.fontFamily
        font.pixelSize: 48
        font.bold: true
    }
}
