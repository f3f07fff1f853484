import QtQuick
import Tesk.Shell

// The track list at the right edge: the highlighted row and the track in use (check
// mark) are independent.
Rectangle {
    id: side
    property string title
    property string icon
    property var tracks: []
    property string currentId
    property int highlighted: 0

    width: 320
    color: Qt.rgba(0, 0, 0, 0.92)

    Row {
        id: header
        x: 20; y: 24
        spacing: 10
        TeskIcon { name: side.icon; size: 22; color: "#4F8EF7" }
        Text {
            textFormat: Text.PlainText
            text: side.title; color: "white"; font.family: Theme.fontFamily
            font.pixelSize: 18; font.weight: Font.Bold
        }
    }
    ListView {
        id: list
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        spacing: 6
        clip: true
        model: side.tracks
        currentIndex: side.highlighted
        highlightFollowsCurrentItem: false
        onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)
        delegate: Rectangle {
            required property var modelData
            required property int index
            readonly property bool lit: index === side.highlighted
            width: list.width
            height: 44
            radius: 8
            color: lit ? Qt.rgba(0.31, 0.557, 0.969, 0.25) : Qt.rgba(1, 1, 1, 0.04)
            border.width: lit ? 1.5 : 0
            border.color: "#4F8EF7"
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                x: 14
                width: parent.width - 56
                elide: Text.ElideRight
                text: modelData.label
                color: parent.lit ? "white" : Qt.rgba(1, 1, 1, 0.7)
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: parent.lit ? Font.Bold : Font.Medium
            }
            TeskIcon {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                visible: modelData.id === side.currentId
                name: "check"; size: 18; color: "#34C78A"
            }
        }
    }
}
