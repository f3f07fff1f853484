import QtQuick
import Tesk.Shell

// The active profile's round badge: its colour, its initial, optionally a white ring.
Rectangle {
    property real size: 24
    property bool withRing: true
    width: size
    height: size
    radius: size / 2
    color: ShellActiveProfile.color
    border.width: withRing ? 1.5 : 0
    border.color: "white"
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: ShellActiveProfile.initial
        color: "white"
        font.family: Theme.fontFamily
        font.weight: Font.ExtraBold
        font.pixelSize: Math.max(1, Math.round(parent.size * 0.52))
    }
}
