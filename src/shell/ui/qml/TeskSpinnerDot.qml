import QtQuick

// The dot of a busy ring, running round the centre of its parent once in 900 ms. It is
// moved along its path, not turned about the centre: a round dot looks the same either
// way, and a turned item is drawn apart from its neighbours, in a drawing state of its
// own that a driver may have to build the first time a screen shows it.
Rectangle {
    id: dot
    // From the parent's centre to the dot's.
    property real orbit
    property bool running: true
    // Clockwise from the top, in degrees.
    property real angle: 0
    width: 8
    height: width
    radius: width / 2
    x: parent.width / 2 - width / 2 + orbit * Math.sin(angle * Math.PI / 180)
    y: parent.height / 2 - height / 2 - orbit * Math.cos(angle * Math.PI / 180)
    NumberAnimation on angle { from: 0; to: 360; duration: 900; loops: Animation.Infinite; running: dot.running }
}
