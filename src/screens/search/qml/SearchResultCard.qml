import QtQuick
import Tesk.Shell
import Tesk.Screens

// One card of a rail: the result's picture and, over a dark gradient at its bottom,
// its name in up to two lines; outlined when focused.
Item {
    id: card
    property string name
    property string poster
    property bool cover: false
    property string placeholderIcon
    property bool focused: false
    width: 108
    height: 118

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "#151823"
        clip: true
        SearchResultPoster {
            anchors.fill: parent
            url: card.poster
            cover: card.cover
            placeholderIcon: card.placeholderIcon
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 48
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.85) }
            }
        }
        Text {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 6
            textFormat: Text.PlainText
            text: card.name
            color: "white"
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        radius: 10
        color: "transparent"
        border.width: 3
        border.color: "white"
        visible: card.focused
    }
}
