import QtQuick
import Tesk.Shell
import Tesk.Screens

// One channel of the grid: logo and name in the 220 px column, then its programme
// strip shifted by the grid's offset (or the guide's status when it has none).
Rectangle {
    id: row
    required property int index
    required property string name
    required property string logo
    required property bool selected
    required property bool hasPrograms
    required property var blocks
    property LiveTvBodyPanel panel
    height: 64
    color: selected ? Qt.rgba(0.118, 0.533, 0.898, 0.30) : "transparent"
    Behavior on color { ColorAnimation { duration: 120 } }

    MouseArea { anchors.fill: parent; onClicked: row.panel.tapRow(row.index) }

    Row {
        objectName: "channelCell"
        x: 10
        width: 210
        height: 64
        spacing: 10
        ChannelLogo {
            anchors.verticalCenter: parent.verticalCenter
            url: row.logo
            size: 40
        }
        Text {
            objectName: "channelName"
            anchors.verticalCenter: parent.verticalCenter
            width: 210 - 40 - 10 - (row.selected ? 24 : 8)
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: row.name
            color: row.selected ? "white" : Qt.rgba(1, 1, 1, 0.8)
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: row.selected ? Font.DemiBold : Font.Normal
        }
        TeskIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.selected
            name: "play_arrow"
            size: 12
            color: "white"
        }
    }
    Rectangle { x: 220; width: 1; height: 64; color: Qt.rgba(1, 1, 1, 0.12) }
    Item {
        objectName: "programmeArea"
        x: 221
        width: row.width - 221
        height: 64
        clip: true
        Text {
            visible: !row.hasPrograms
            anchors.verticalCenter: parent.verticalCenter
            x: 12
            width: parent.width - 24
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            text: row.panel.channels.railMessage
            color: Qt.rgba(1, 1, 1, 0.45)
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.italic: true
        }
        // The strip's blocks are most of a row's items: a new row shows its channel at
        // once and builds its strip in the next turns, so a screenful of new rows (the
        // screen opening, a long list arriving) is spread over several frames.
        Loader {
            visible: row.hasPrograms
            x: -row.panel.epgOffset
            asynchronous: true
            sourceComponent: Row {
                Repeater {
                    model: row.hasPrograms ? row.blocks : []
                    EpgGridSlot {
                        width: modelData.width
                        title: modelData.title
                        now: modelData.now
                        gap: modelData.gap
                    }
                }
            }
        }
    }
}
