import QtQuick
import Tesk.Shell
import Tesk.Settings

// The settings section's body: the category rail, a divider and the detail panel of
// the selected category. State and keys are in SettingsBodyPanel.
FocusScope {
    id: body
    objectName: "settingsBody"
    property TvNavController nav
    property ShellScreen shell
    property var groupId

    readonly property color accent: "#1E88E5"

    BodyFocus { id: bodyFocus; body: body }
    SettingsBodyPanel {
        id: settings
        objectName: "settingsPanel"
        nav: body.nav
        onFocusRequested: Qt.callLater(() => { if (body.nav && body.nav.layer !== 0) bodyFocus.take() })
        onOptionMoved: detail.scrollToFocused()
    }
    // The controller's focus state (tests and the views read it).
    property alias controller: settings
    Component.onCompleted: Qt.callLater(() => settings.start())

    Keys.onPressed: (event) => event.accepted = settings.keyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: (event) => event.accepted = settings.keyReleased(event.key, event.isAutoRepeat)

    Rectangle {
        anchors.fill: parent
        color: "#0B0D14"
    }

    SettingsCategoryRail {
        id: rail
        width: 260
        height: parent.height
        panel: settings
        accent: body.accent
    }
    Rectangle {
        id: divider
        anchors.left: rail.right
        width: 1
        height: parent.height
        color: Qt.rgba(1, 1, 1, 0.08)
    }
    SettingsDetailPanel {
        id: detail
        anchors.left: divider.right
        anchors.right: parent.right
        height: parent.height
        panel: settings
    }
}
