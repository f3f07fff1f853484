import QtQuick
import Tesk.Shell

// A small accent progress ring: a faint track with the accent dot running round inside
// it, touching its outer edge.
Item {
    id: ring
    property real size: 36
    width: size
    height: size
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: Math.max(2, ring.size / 10)
        border.color: Qt.rgba(0.31, 0.557, 0.969, 0.25)
    }
    TeskSpinnerDot {
        width: Math.max(4, ring.size / 5)
        orbit: (ring.size - width) / 2
        color: "#4F8EF7"
        running: ring.visible
    }
}
