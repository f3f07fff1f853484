import QtQuick
import Tesk.Shell
import Tesk.Screens
import Tesk.Player

// The live TV section's body: the preview of the selected channel, the channel list
// with its programme grid and the hint line. LiveTvBodyPanel decides; this draws.
FocusScope {
    id: body
    objectName: "liveTvBody"
    property TvNavController nav
    property ShellScreen shell
    property var groupId
    readonly property LiveTvBodyPanel panel: LiveTvBodyPanel {
        nav: body.nav
        groupId: body.groupId
    }

    Component.onCompleted: panel.activate()
    Keys.onPressed: (event) => event.accepted = panel.keyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: (event) => event.accepted = panel.keyReleased(event.key, event.isAutoRepeat)
    Connections {
        target: body.panel
        function onFocusRequested() { body.forceActiveFocus() }
    }

    Rectangle { anchors.fill: parent; color: "#0A0C12" }

    Column {
        objectName: "liveContent"
        anchors.fill: parent
        visible: body.panel.view === "content"
        PreviewZone {
            width: parent.width
            height: Math.round(parent.height * 0.38)
            panel: body.panel
        }
        ChannelEpgList {
            width: parent.width
            height: parent.height - Math.round(parent.height * 0.38) - hints.height
            panel: body.panel
        }
        ControlHintBar {
            id: hints
            width: parent.width
            text: body.panel.texts.hint
        }
    }

    LiveStateView {
        anchors.fill: parent
        visible: body.panel.view !== "content"
        panel: body.panel
    }
}
