import QtQuick
import Tesk.Player

// The live preview alone on a page (the developer tool's stand-in for the live TV screen).
FocusScope {
    id: page
    objectName: "livePreviewPage"
    property LivePreviewPage controller
    focus: true
    Keys.onPressed: (event) => event.accepted = controller.keyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: (event) => event.accepted = controller.keyReleased(event.key, event.isAutoRepeat)
    Rectangle { anchors.fill: parent; color: "#0A0C12" }
    LivePreviewPlayerHero {
        objectName: "preview"
        anchors.fill: parent
        anchors.margins: 40
        player: page.controller.player
        onTapped: page.controller.enlarge()
    }
}
