import QtQuick
import Tesk.Shell

// A settings list page: the generic settings list over the page's rows, or a spinner
// while the page's data is still being read.
FocusScope {
    id: page
    objectName: "tvSettingsListView"
    property TvSettingsListPage controller

    focus: true
    Component.onCompleted: list.forceActiveFocus()
    // The list takes its own keys; while busy (no list shown) they come here.
    Keys.onPressed: (event) => event.accepted = controller && controller.busy ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller && controller.busy ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    TvSettingsPage {
        id: list
        anchors.fill: parent
        focus: true
        visible: !(page.controller && page.controller.busy)
        controller: page.controller ? page.controller.list : null
    }

    Rectangle {
        anchors.fill: parent
        visible: !list.visible
        color: "black"
        TeskSpinner {
            objectName: "tvSettingsListSpinner"
            anchors.centerIn: parent
            running: parent.visible
        }
    }
}
