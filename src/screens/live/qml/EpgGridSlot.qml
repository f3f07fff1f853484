import QtQuick
import Tesk.Shell
import Tesk.Screens

// One block of a channel's programme strip: a programme's title, or "—" for a gap.
Rectangle {
    id: slot
    objectName: "epgSlot"
    property string title
    property bool now
    property bool gap
    height: 64
    color: now ? Qt.rgba(0.118, 0.533, 0.898, 0.22) : "transparent"
    Rectangle { width: 1; height: parent.height; color: Qt.rgba(1, 1, 1, 0.08) }
    Text {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 8
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        textFormat: Text.PlainText
        text: slot.title
        color: slot.now ? "white" : Qt.rgba(1, 1, 1, slot.gap ? 0.35 : 0.75)
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.italic: slot.gap
        font.weight: slot.now ? Font.DemiBold : Font.Normal
    }
}
