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
    BodyFocus { id: bodyFocus; body: body }
    Connections {
        target: body.panel
        function onFocusRequested() { bodyFocus.take() }
    }

    Rectangle { anchors.fill: parent; color: "#0A0C12" }

    // The preview and the channel grid are most of the screen's cost to build: they
    // load asynchronously, a slice per turn of the event loop, so opening the screen
    // never holds up a frame. Neither takes the keys (the panel does).
    Column {
        objectName: "liveContent"
        anchors.fill: parent
        visible: body.panel.view === "content"
        Loader {
            objectName: "livePreviewLoader"
            width: parent.width
            height: Math.round(parent.height * 0.38)
            asynchronous: true
            Component.onCompleted: setSource("PreviewZone.qml", { panel: body.panel })
        }
        Loader {
            objectName: "channelEpgListLoader"
            width: parent.width
            height: parent.height - Math.round(parent.height * 0.38) - hints.height
            asynchronous: true
            Component.onCompleted: setSource("ChannelEpgList.qml", { panel: body.panel })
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
