import QtQuick
import Tesk.Shell

// A poster from the poster store, decoded at its box size, timed for the image
// statistics; a film icon when there is no address or the load fails.
Item {
    id: poster
    property string url
    property int fillMode: Image.PreserveAspectCrop
    property bool cover: false // fills its parent, decoded at 216 × 236, no fade-in
    readonly property size decodeSize: cover ? CachedImage.coverDecodeSize()
                                             : CachedImage.posterDecodeSize(width, height)

    // The placeholder lies over the picture and fades out as it shows, rather than the
    // picture fading in: the picture is drawn opaque from its first frame and is never
    // blended first and opaque a quarter second later, a second drawing state that the
    // graphics driver prepared in the middle of the first held key.
    Rectangle {
        objectName: "posterPlaceholder"
        anchors.fill: parent
        z: 1
        color: "#1A1D29"
        opacity: image.status === Image.Ready ? 0 : 1
        visible: opacity > 0
        Behavior on opacity { enabled: !poster.cover; NumberAnimation { duration: 250 } }
        // Made only when shown: most posters never need it.
        Loader {
            active: poster.url === "" || image.status === Image.Error
            anchors.centerIn: parent
            sourceComponent: TeskIcon {
                name: poster.cover && image.status === Image.Error ? "error" : "movie"
                size: poster.cover ? 24 : 36
                color: Qt.rgba(1, 1, 1, poster.cover ? 0.24 : 0.3)
            }
        }
    }
    Loader {
        // Only a poster with an address is measured.
        active: poster.url !== ""
        sourceComponent: TimedPosterProbe {}
        onLoaded: {
            probeHolder.probe = item
            probeHolder.measured = poster.url
        }
    }
    QtObject { id: probeHolder; property var probe: null; property string measured }

    // A list view gave this poster to another title: a new address is a new load,
    // measured from now (the same address loads nothing again).
    function reused() {
        if (!probeHolder.probe || probeHolder.measured === poster.url)
            return
        probeHolder.measured = poster.url
        probeHolder.probe.restart()
    }
    Image {
        id: image
        objectName: "posterImage"
        anchors.fill: parent
        source: CachedImage.posterSource(poster.url)
        sourceSize: poster.decodeSize
        fillMode: poster.fillMode
        asynchronous: true
        cache: false
        clip: true
        onStatusChanged: {
            if (!probeHolder.probe)
                return
            if (status === Image.Ready)
                probeHolder.probe.imageReady()
            else if (status === Image.Error)
                probeHolder.probe.imageFailed()
        }
    }
}
