import QtQuick
import Tesk.Shell
import Tesk.Metadata
import Tesk.Screens

// A title's slide: the picture, the kicker, the title, the enriched overview, the
// buttons and the key hint.
Item {
    id: slide
    property HomeBillboardPanel home
    clip: true

    TmdbSelector {
        id: meta
        contentId: slide.home ? slide.home.contentId : ""
    }
    readonly property string picture: {
        const record = meta.record
        if (record.backdrop)
            return record.backdrop
        if (record.posterUrl)
            return record.posterUrl
        return slide.home ? slide.home.imageUrl : ""
    }

    TeskHero {
        objectName: "homeSlidePicture"
        anchors.fill: parent
        url: slide.picture
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.85) }
            GradientStop { position: 0.55; color: Qt.rgba(0, 0, 0, 0.35) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height * 0.55
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0.04, 0.05, 0.07, 0.95) }
        }
    }

    Column {
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 48
        anchors.bottomMargin: 40
        width: Math.min(parent.width - 96, 760)
        spacing: 12
        Text {
            objectName: "homeKicker"
            text: slide.home ? slide.home.kicker : ""
            textFormat: Text.PlainText
            color: "#4F8EF7"
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Bold
            font.letterSpacing: 1.2
        }
        Text {
            objectName: "homeTitle"
            width: parent.width
            text: slide.home ? slide.home.title : ""
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 40
            font.weight: Font.Bold
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            objectName: "homeOverview"
            width: parent.width
            visible: text !== ""
            text: meta.record.overview ? meta.record.overview : ""
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.8)
            font.family: Theme.fontFamily
            font.pixelSize: 16
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Item { width: 1; height: 4 }
        HomeButtonRow {
            home: slide.home
        }
        Text {
            objectName: "homeHint"
            text: slide.home ? slide.home.hint : ""
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.45)
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }
}
