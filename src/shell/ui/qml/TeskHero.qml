import QtQuick
import Tesk.Shell

// A wide hero picture from the poster store, covering its area, decoded at 1280 × 720;
// nothing is drawn while it loads or when it fails.
Item {
    id: hero
    property string url
    clip: true
    Image {
        anchors.fill: parent
        source: CachedImage.heroSource(hero.url)
        sourceSize: CachedImage.heroDecodeSize()
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }
}
