import QtQuick
import Tesk.Shell

// The hero of the focused film or series: its backdrop (or poster) behind a shade,
// the poster, title, a line of facts, the plot and, while the body has the keys, a
// key hint.
Item {
    id: hero
    property var info: ({})
    property string hint
    property bool showHint: false
    clip: true

    Rectangle {
        anchors.fill: parent
        color: hero.info.accent !== undefined ? Qt.darker(hero.info.accent, 2.6) : "#10131C"
    }
    TeskHero {
        anchors.fill: parent
        url: hero.info.backdrop !== undefined && hero.info.backdrop !== "" ? hero.info.backdrop : ""
        opacity: 0.55
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: "#F00B0D14" }
            GradientStop { position: 0.7; color: "#600B0D14" }
            GradientStop { position: 1.0; color: "transparent" }
        }
    }
    Rectangle {
        id: posterFrame
        x: 32
        anchors.verticalCenter: parent.verticalCenter
        height: parent.height - 40
        width: height * 2 / 3
        radius: 10
        clip: true
        color: hero.info.accent !== undefined ? Qt.rgba(hero.info.accent.r, hero.info.accent.g, hero.info.accent.b, 0.35) : "#1A1D29"
        TeskPoster {
            anchors.fill: parent
            visible: hero.info.poster !== undefined && hero.info.poster !== ""
            url: hero.info.poster !== undefined ? hero.info.poster : ""
        }
    }
    Column {
        anchors.left: posterFrame.right
        anchors.leftMargin: 24
        anchors.right: parent.right
        anchors.rightMargin: 40
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Text {
            objectName: "heroTitle"
            width: parent.width
            text: hero.info.title !== undefined ? hero.info.title : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 28
            font.weight: Font.Bold
        }
        Text {
            width: parent.width
            text: hero.info.facts !== undefined ? hero.info.facts
                  : [hero.info.year, hero.info.group].filter(t => t !== undefined && t !== "").join("  ·  ")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Qt.rgba(1, 1, 1, 0.7)
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        Text {
            width: parent.width
            visible: text !== ""
            text: hero.info.overview !== undefined ? hero.info.overview : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            color: Qt.rgba(1, 1, 1, 0.8)
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Text {
            visible: hero.showHint
            text: hero.hint
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.5)
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }
}
