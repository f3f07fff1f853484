import QtQuick
import Tesk.Shell

// A picture decoded at 160 × 90 from the blurred-backdrop store and stretched over the
// box, which blurs it at no filtering cost; darkened, fading in over 300 ms, nothing on
// error, and a gradient from dark on the left to lighter on the right over it.
Item {
    id: backdrop
    property string url
    // The colour drawn under this item, which the picture fades in from.
    property color fadeFrom: "black"
    clip: true
    Image {
        id: picture
        objectName: "blurredBackdropImage"
        anchors.fill: parent
        visible: backdrop.url !== ""
        source: CachedImage.blurredBackdropSource(backdrop.url)
        sourceSize: CachedImage.blurredBackdropDecodeSize()
        fillMode: Image.Stretch
        smooth: true
        asynchronous: true
        cache: false
    }
    // The colour under the backdrop covers the picture and fades out as it shows, rather
    // than the picture fading in: the picture is drawn opaque from its first frame, never
    // blended first and opaque later (a drawing state of its own for the graphics driver).
    Rectangle {
        objectName: "blurredBackdropCover"
        anchors.fill: parent
        visible: picture.visible && opacity > 0
        color: backdrop.fadeFrom
        opacity: picture.status === Image.Ready ? 0 : 1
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
