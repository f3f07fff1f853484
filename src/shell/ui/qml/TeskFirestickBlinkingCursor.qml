import QtQuick

// A 2 × 18 accent bar fading in and out, 600 ms each way, while it is on screen.
Rectangle {
    width: 2
    height: 18
    color: "#4F8EF7"
    SequentialAnimation on opacity {
        running: visible
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 600 }
        NumberAnimation { from: 1; to: 0; duration: 600 }
    }
}
