import QtQuick
import Tesk.Shell
import Tesk.Screens

// The grid's time header: 24 half-hour cells, moved only by the screen (never dragged).
// Its horizontal position is the grid's scroll position: every step is reported to the
// screen, which shifts the rows by the same amount.
Flickable {
    id: header
    objectName: "epgTimeHeader"
    property LiveTvBodyPanel panel
    interactive: false
    clip: true
    contentWidth: 24 * 180
    contentHeight: height
    onContentXChanged: panel.onEpgScroll(contentX)
    // The first width reported makes the screen scroll this header to now: report only
    // once the Connections below listen (a view built with its final size has its width
    // before it is complete).
    property bool complete: false
    onWidthChanged: if (complete) panel.setEpgViewportWidth(width)
    Component.onCompleted: {
        complete = true
        panel.setEpgViewportWidth(width)
    }

    NumberAnimation {
        id: move
        target: header
        property: "contentX"
        easing.type: Easing.OutCubic
    }
    Connections {
        target: header.panel
        function onEpgScrollRequested(x, ms) {
            move.stop()
            if (ms <= 0) {
                header.contentX = x
            } else {
                move.from = header.contentX
                move.to = x
                move.duration = ms
                move.start()
            }
        }
    }
    Row {
        Repeater {
            model: header.panel.channels.timeLabels
            Item {
                width: 180
                height: header.height
                Rectangle { width: 1; height: parent.height; color: Qt.rgba(1, 1, 1, 0.15) }
                Text {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: modelData
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }
        }
    }
}
