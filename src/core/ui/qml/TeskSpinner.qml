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
    Item {
        anchors.fill: parent
        RotationAnimation on rotation {
            from: 0; to: 360; duration: 900; loops: Animation.Infinite; running: spinner.running && spinner.visible
        }
        Rectangle {
            width: spinner.size / 4.5
            height: width
            radius: width / 2
            color: spinner.color
            x: (spinner.size - width) / 2
            y: -height / 4
        }
    }
}
