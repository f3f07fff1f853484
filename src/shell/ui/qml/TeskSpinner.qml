import QtQuick
import Tesk.Shell

// A small busy indicator: a faint ring with a dot running round it.
Item {
    id: spinner
    property bool running: true
    property color color: "#1E88E5"
    property int size: 36
    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: Math.max(2, spinner.size / 12)
        border.color: Qt.rgba(1, 1, 1, 0.15)
    }
    TeskSpinnerDot {
        width: spinner.size / 4.5
        // The dot reaches a quarter of its size beyond the ring's top.
        orbit: spinner.size / 2 - width / 4
        color: spinner.color
        running: spinner.running && spinner.visible
    }
}
