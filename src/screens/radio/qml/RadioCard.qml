import QtQuick
import Tesk.Shell

// One station card: its logo (or a round badge in the accent colour with the name's
// initial), the name on at most two lines, and "▶ EN VIVO" while it plays. A thicker
// border while focused, an accent tint while playing.
Rectangle {
    id: card
    property string name
    property string logo
    property string initial
    property color accent: "#4F8EF7"
    property bool playing: false
    property bool focused: false
    signal tapped()

    radius: 12
    color: playing ? Qt.rgba(accent.r, accent.g, accent.b, 0.22) : (focused ? "#1C2233" : "#141824")
    border.width: focused ? 3 : 1
    border.color: focused ? "white" : (playing ? accent : Qt.rgba(1, 1, 1, 0.08))
    scale: focused ? 1.04 : 1
    Behavior on scale { NumberAnimation { duration: 120 } }

    Column {
        anchors.centerIn: parent
        width: parent.width - 12
        spacing: 6

        Item {
            width: 59
            height: 59
            anchors.horizontalCenter: parent.horizontalCenter
            TeskLogo {
                anchors.fill: parent
                visible: card.logo !== ""
                url: card.logo
                size: 59
            }
            Rectangle {
                objectName: "radioBadge"
                visible: card.logo === ""
                anchors.fill: parent
                radius: width / 2
                color: card.accent
                TeskIcon {
                    anchors.top: parent.top
                    anchors.topMargin: 6
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "radio"
                    size: 14
                    color: Qt.rgba(1, 1, 1, 0.8)
                }
                Text {
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: 5
                    text: card.initial
                    textFormat: Text.PlainText
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 22
                    font.weight: Font.Bold
                }
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.name
            textFormat: Text.PlainText
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: card.focused ? Font.DemiBold : Font.Normal
        }
    }

    Rectangle {
        visible: card.playing
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 6
        width: live.implicitWidth + 10
        height: live.implicitHeight + 4
        radius: 4
        color: "#E53935"
        Text {
            id: live
            anchors.centerIn: parent
            text: "▶ EN VIVO"
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 9
            font.weight: Font.Bold
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: card.tapped()
    }
}
