import QtQuick
import Tesk.Shell

// The full-area view shown instead of the sections while the playlist is downloaded or
// indexed, or after indexing failed: a message and a detail line.
Rectangle {
    id: screen
    objectName: "loadingScreen"
    property string message
    property string detail
    readonly property color accent: "#1E88E5"
    color: "#0A0C12"

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        TeskIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "play_arrow"
            size: 64
            color: screen.accent
        }
        Item { width: 1; height: 24 }
        Text {
            textFormat: Text.PlainText
            objectName: "loadingMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.message
            color: Qt.rgba(1, 1, 1, 0.7)
            font.family: Theme.fontFamily
            font.pixelSize: 16
        }
        Item { width: 1; height: 16 }
        // An indeterminate progress bar: a segment running along a faint track.
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 280
            height: 4
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.08)
            clip: true
            Rectangle {
                id: runner
                objectName: "loadingRunner"
                width: 90
                height: parent.height
                radius: 2
                color: screen.accent
                x: -width
            }
            // The runner steps ten times a second across the track in 1.2 s instead of
            // moving every frame: this screen shows while a list downloads and is
            // indexed, and each frame is a redraw of the whole window, which takes
            // processor time from that work where drawing is done in software.
            Timer {
                readonly property real step: (parent.width + runner.width) / 12
                interval: 100
                repeat: true
                running: screen.visible
                onTriggered: runner.x = runner.x + step > parent.width ? -runner.width : runner.x + step
            }
        }
        Item { width: 1; height: 12 }
        Text {
            textFormat: Text.PlainText
            objectName: "loadingDetail"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.detail
            color: Qt.rgba(1, 1, 1, 0.38)
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }
}
