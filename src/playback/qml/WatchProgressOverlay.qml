import QtQuick
import Tesk.Player
import Tesk.Shell

// The watch progress laid over a poster or an episode card: a bar along the bottom
// edge (red: the watched share; green and full: watched to the end, with a check mark).
Item {
    id: overlay
    property alias entryId: progress.entryId
    property int barHeight: 4

    WatchProgress { id: progress }

    Item {
        objectName: "progressBar"
        visible: progress.shown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: overlay.barHeight
        clip: true
        // Only the two bottom corners are rounded: the rounded box reaches above the clip.
        Rectangle {
            width: parent.width
            height: parent.height + 8
            y: -8
            radius: 8
            color: Qt.rgba(0, 0, 0, 0.55)
        }
        Rectangle {
            objectName: "progressFill"
            width: Math.round(parent.width * progress.fill)
            height: parent.height
            color: progress.watched ? "#34C78A" : "#E53935"
        }
    }
    Rectangle {
        objectName: "watchedMark"
        visible: progress.shown && progress.watched
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 5
        width: 18; height: 18; radius: 9
        color: "#34C78A"
        Loader {
            // Made only on a watched title's card.
            active: parent.visible
            anchors.centerIn: parent
            sourceComponent: TeskIcon { name: "check"; size: 13; color: "white" }
        }
    }
}
