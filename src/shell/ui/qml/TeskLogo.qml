import QtQuick
import Tesk.Shell

// A channel or station logo from the logo store, contained in a square, decoded at
// twice its side; a television icon when there is none.
Item {
    id: logo
    property string url
    property real size: 36
    width: size
    height: size

    TeskIcon {
        anchors.centerIn: parent
        name: "live_tv"
        size: 24
        color: Qt.rgba(1, 1, 1, 0.3)
        visible: image.status !== Image.Ready
    }
    Image {
        id: image
        anchors.fill: parent
        source: CachedImage.logoSource(logo.url)
        sourceSize: CachedImage.logoDecodeSize(logo.size)
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: false
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: image.status === Image.Ready ? 200 : 100 } }
    }
}
