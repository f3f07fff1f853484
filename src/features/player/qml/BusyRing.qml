import QtQuick

// A small accent progress ring.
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
    Rectangle {
        width: Math.max(4, ring.size / 5)
        height: width
        radius: width / 2
        color: "#4F8EF7"
        x: ring.size / 2 - width / 2
        y: 0
        transformOrigin: Item.Center
    }
    RotationAnimator on rotation { from: 0; to: 360; duration: 900; loops: Animation.Infinite; running: ring.visible }
}
