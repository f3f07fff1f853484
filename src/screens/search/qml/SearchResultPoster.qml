import QtQuick
import Tesk.Shell

// The picture of a result card: the poster covering the card or fitted inside it, or
// a dark placeholder with the section's icon.
Item {
    id: resultPoster
    property string url
    property bool cover: false
    property string placeholderIcon: "movie"

    Rectangle {
        anchors.fill: parent
        color: "#1A1D29"
        visible: resultPoster.url === ""
        TeskIcon {
            anchors.centerIn: parent
            name: resultPoster.placeholderIcon
            size: 30
            color: Qt.rgba(1, 1, 1, 0.3)
        }
    }
    TeskPoster {
        anchors.fill: parent
        visible: resultPoster.url !== ""
        url: resultPoster.url
        cover: true
        fillMode: resultPoster.cover ? Image.PreserveAspectCrop : Image.PreserveAspectFit
    }
}
