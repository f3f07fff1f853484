import QtQuick
import Tesk.Shell

// A picture decoded at 160 × 90 from the blurred-backdrop store and stretched over the
// box, which blurs it at no filtering cost; darkened, fading in over 300 ms, nothing on
// error, and a gradient from dark on the left to lighter on the right over it.
Item {
    id: backdrop
    property string url
    clip: true
    Image {
        id: picture
        objectName: "blurredBackdropImage"
        anchors.fill: parent
        visible: backdrop.url !== ""
        source: TeskCachedImage.blurredBackdropSource(backdrop.url)
        sourceSize: TeskCachedImage.blurredBackdropDecodeSize()
        fillMode: Image.Stretch
        smooth: true
        asynchronous: true
        cache: false
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }
    Rectangle {
        anchors.fill: parent
        visible: picture.visible && picture.status === Image.Ready
        color: Qt.rgba(0, 0, 0, 0.35)
    }
    Rectangle {
        anchors.fill: parent
        visible: backdrop.url !== ""
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.72) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.25) }
        }
    }
}
