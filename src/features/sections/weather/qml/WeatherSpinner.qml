import QtQuick
import Tesk.Shell

// A small turning dot on a faint ring: something is on its way.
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
    Item {
        anchors.fill: parent
        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.running && spinner.visible
        }
        Rectangle {
            width: Math.max(4, spinner.size / 4.5)
            height: width
            radius: width / 2
            color: Theme.primary
            x: (spinner.size - width) / 2
            y: -width / 4
        }
    }
}
