import QtQuick
import Tesk.Shell
import Tesk.Player

// One card of the films and series grids: the poster area (the chosen poster over the
// group's tint, else the title's initial with an icon, or a spinner while a lookup is
// open), then the title on at most two lines and a second line. The focused card is
// outlined in the accent colour and carries a play mark.
Item {
    id: card
    objectName: "posterCard"
    property string title
    property string subtitle
    property string poster
    property string initial
    property string icon: "movie"
    property color accent: "#1E88E5"
    property string historyId
    property bool spinning: false
    property bool focused: false
    signal tapped()

    readonly property real posterHeight: height * 0.7

    // A list view gave this card another title.
    function reused() { poster.reused() }

    Rectangle {
        id: posterBox
        objectName: "posterBox"
        width: parent.width
        height: card.posterHeight
        radius: 10
        clip: true
        color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.28)
        border.width: card.focused ? 2 : 1
        border.color: card.focused ? Theme.primary : Qt.rgba(1, 1, 1, 0.08)
        Behavior on border.width { NumberAnimation { duration: 120 } }

        // The parts shown only at times are made only then: a grid's first frame makes
        // some thirty cards at once, and text laid out for nothing is most of a card.
        Loader {
            active: card.poster === "" && !card.spinning
            anchors.centerIn: parent
            sourceComponent: Column {
                spacing: 4
                TeskIcon { anchors.horizontalCenter: parent.horizontalCenter; name: card.icon; size: 18; color: Qt.rgba(1, 1, 1, 0.5) }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: card.initial
                    textFormat: Text.PlainText
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 30
                    font.weight: Font.Bold
                }
            }
        }
        TeskPoster {
            id: poster
            visible: card.poster !== ""
            anchors.fill: parent
            anchors.margins: 1
            url: card.poster
        }
        Loader {
            active: card.spinning && card.poster === ""
            anchors.centerIn: parent
            sourceComponent: Item {
                objectName: "posterSpinner"
                width: 22
                height: 22
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: "transparent"
                    border.width: 2
                    border.color: Qt.rgba(1, 1, 1, 0.35)
                }
                TeskSpinnerDot {
                    width: 6
                    orbit: 10
                    color: "white"
                    running: card.spinning
                }
            }
        }
        WatchProgressOverlay {
            anchors.fill: parent
            visible: card.historyId !== ""
            entryId: card.historyId
            barHeight: 4
        }
        Loader {
            active: card.focused
            anchors.centerIn: parent
            sourceComponent: Rectangle {
                width: 34; height: 34; radius: 17
                color: Qt.rgba(0, 0, 0, 0.55)
                TeskIcon { anchors.centerIn: parent; name: "play_arrow"; size: 22; color: "white" }
            }
        }
    }
    Column {
        anchors.top: posterBox.bottom
        anchors.topMargin: 4
        width: parent.width
        spacing: 1
        Text {
            width: parent.width
            text: card.title
            textFormat: Text.PlainText
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            color: card.focused ? "white" : Qt.rgba(1, 1, 1, 0.85)
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: card.focused ? Font.DemiBold : Font.Normal
        }
        Text {
            visible: card.subtitle !== ""
            width: parent.width
            text: card.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Qt.rgba(1, 1, 1, 0.5)
            font.family: Theme.fontFamily
            font.pixelSize: 11
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: card.tapped()
    }
}
