import QtQuick
import Tesk.Shell
import Tesk.Screens

// An advertisement's slide: its picture, a gradient, the tag, its title and subtitle,
// and the button row when it has a button.
Item {
    id: slide
    property HomeBillboardPanel home
    clip: true

    TeskHero {
        objectName: "homeAdPicture"
        anchors.fill: parent
        url: slide.home ? slide.home.adImage : ""
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height * 0.5
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.85) }
        }
    }
    Rectangle {
        objectName: "homeAdTag"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 24
        width: tag.implicitWidth + 20
        height: 26
        radius: 4
        color: Qt.rgba(0, 0, 0, 0.6)
        Text {
            id: tag
            anchors.centerIn: parent
            text: slide.home ? slide.home.adTag : ""
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.Bold
            font.letterSpacing: 1.5
        }
    }
    Column {
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 48
        anchors.bottomMargin: 40
        width: Math.min(parent.width - 96, 760)
        spacing: 10
        Text {
            objectName: "homeAdTitle"
            width: parent.width
            visible: text !== ""
            text: slide.home ? slide.home.adTitle : ""
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 34
            font.weight: Font.Bold
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            objectName: "homeAdSubtitle"
            width: parent.width
            visible: text !== ""
            text: slide.home ? slide.home.adSubtitle : ""
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.8)
            font.family: Theme.fontFamily
            font.pixelSize: 16
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        HomeButtonRow {
            visible: slide.home && slide.home.buttons.length > 0
            home: slide.home
        }
    }
}
