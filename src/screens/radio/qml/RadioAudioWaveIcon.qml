import QtQuick

// Three bars 4 px wide standing on the bottom of a 20 × 20 box, each rising and
// falling between 30 % and 100 % of the box over its own period.
Item {
    id: wave
    property bool running: true
    property color color: "#4F8EF7"
    width: 20
    height: 20

    Repeater {
        model: [600, 750, 900]
        Rectangle {
            id: waveBar
            required property int index
            required property int modelData
            property real level: 0.3
            width: 4
            x: index * 8
            y: wave.height - height
            height: wave.height * level
            radius: 1
            color: wave.color
            SequentialAnimation on level {
                running: wave.running
                loops: Animation.Infinite
                NumberAnimation { from: 0.3; to: 1.0; duration: waveBar.modelData; easing.type: Easing.InOutQuad }
                NumberAnimation { from: 1.0; to: 0.3; duration: waveBar.modelData; easing.type: Easing.InOutQuad }
            }
        }
    }
}
