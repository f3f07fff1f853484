import QtQuick
import Tesk.Shell
import Tesk.Screens

// The channel list with its programme grid: a 28 px time header over 64 px rows; the
// screen drives both scroll positions.
Item {
    id: grid
    objectName: "channelEpgList"
    property LiveTvBodyPanel panel

    Rectangle { width: parent.width; height: 28; color: "#0E1018" }
    EpgTimeHeader {
        x: 220
        width: parent.width - 220
        height: 28
        panel: grid.panel
    }
    ListView {
        id: list
        objectName: "channelList"
        y: 28
        width: parent.width
        height: parent.height - 28
        clip: true
        model: grid.panel.channels
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        delegate: ChannelEpgRow {
            width: list.width
            panel: grid.panel
        }
        // As the header's width: reported once the Connections below listen.
        property bool complete: false
        onHeightChanged: if (complete) grid.panel.setListViewportHeight(height)
        Component.onCompleted: {
            complete = true
            grid.panel.setListViewportHeight(height)
        }

        NumberAnimation {
            id: scroll
            target: list
            property: "contentY"
            easing.type: Easing.OutCubic
        }
        Connections {
            target: grid.panel
            function onListScrollRequested(y, ms) {
                scroll.stop()
                if (ms <= 0) {
                    list.contentY = y
                } else {
                    scroll.from = list.contentY
                    scroll.to = y
                    scroll.duration = ms
                    scroll.start()
                }
            }
        }
    }
}
