import QtQuick
import Tesk.Shell

// The pending scrub along the bottom: the target on a bar, a tick at the origin, a
// knob and a label with the target time over it.
Item {
    id: preview
    property real targetMs: 0
    property real originMs: 0
    property real durationMs: 0
    property string targetText

    readonly property real t: durationMs < 1 ? 0 : Math.max(0, Math.min(1, targetMs / durationMs))
    readonly property real o: durationMs < 1 ? 0 : Math.max(0, Math.min(1, originMs / durationMs))

    height: 96
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.72) }
        }
    }
    Item {
        id: area
        objectName: "seekArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        anchors.bottomMargin: 20
        height: 40
        readonly property real w: width

        Rectangle {
            y: area.height - 8 - 4
            width: area.w; height: 4; radius: 2
            color: Qt.rgba(1, 1, 1, 0.24)
            Rectangle { objectName: "previewFill"; width: area.w * preview.t; height: 4; radius: 2; color: "#4F8EF7" }
        }
        Rectangle {
            objectName: "originTick"
            x: Math.max(0, Math.min(area.w - 2, preview.o * area.w - 1))
            y: area.height - 5 - 10
            width: 2; height: 10
            color: Qt.rgba(1, 1, 1, 0.7)
        }
        Rectangle {
            objectName: "knob"
            x: Math.max(0, Math.min(area.w - 14, preview.t * area.w - 7))
            y: area.height - 3 - 14
            width: 14; height: 14; radius: 7
            color: "#4F8EF7"
            border.color: "white"; border.width: 2
        }
        Row {
            objectName: "previewLabel"
            x: Math.max(0, Math.min(area.w - 92, preview.t * area.w - 46))
            y: -4
            width: 92
            spacing: 4
            TeskIcon {
                name: Math.floor(preview.targetMs / 1000) >= Math.floor(preview.originMs / 1000) ? "fast_forward" : "fast_rewind"
                size: 16; color: "white"
            }
            Text {
                textFormat: Text.PlainText
                text: preview.targetText; color: "white"
                font.family: Theme.fontFamily; font.pixelSize: 14; font.weight: Font.Bold
            }
        }
    }
}
