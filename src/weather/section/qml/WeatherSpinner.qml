import QtQuick
import Tesk.Shell

// A small dot running round a faint ring: something is on its way.
Item {
    id: spinner
    property real size: 18
    property bool running: true
    width: size
    height: size
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: Math.max(2, spinner.size / 12)
        border.color: Qt.rgba(1, 1, 1, 0.18)
    }
    TeskSpinnerDot {
        width: Math.max(4, spinner.size / 4.5)
        // The dot reaches a quarter of its size beyond the ring's top.
        orbit: spinner.size / 2 - width / 4
        color: Theme.primary
        running: spinner.running && spinner.visible
    }
}
