import QtQuick
import Tesk.Shell

// The section body: the body registered for the shown section's kind, else the
// placeholder card with the section's icon, title, selected group and a key hint.
Item {
    id: panel
    objectName: "sectionBody"
    property ShellScreen shell
    readonly property TvNavController nav: shell.nav
    // Layers: menu 0, list 1, body 2.
    readonly property bool bodyLayer: nav.layer === 2
    readonly property color accent: "#1E88E5"
    // How far the shell's views at the top right (the clock, and the update and expiry
    // pills under it) reach into the body from its right edge. A body whose own bar
    // runs along the top declares the same property to keep clear of them.
    property real cornerWidth: 0

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    // A registered body takes the keyboard focus while the body layer has it.
    // A page or dialog above the shell keeps it (BodyFocus).
    onBodyLayerChanged: if (bodyLayer && registered.item) bodyFocus.take()
    BodyFocus { id: bodyFocus; body: registered.item }

    Loader {
        id: registered
        anchors.fill: parent
        active: panel.shell.bodyView.toString() !== ""
        source: panel.shell.bodyView
        focus: panel.bodyLayer
        onLoaded: {
            if (item.hasOwnProperty("shell"))
                item.shell = panel.shell
            if (item.hasOwnProperty("nav"))
                item.nav = panel.nav
            if (item.hasOwnProperty("cornerWidth"))
                item.cornerWidth = Qt.binding(() => panel.cornerWidth)
            if (item.hasOwnProperty("groupId"))
                item.groupId = Qt.binding(() => panel.shell.hasGroup ? panel.shell.groupId : null)
            if (panel.bodyLayer)
                bodyFocus.take()
        }
    }

    // The placeholder card.
    Rectangle {
        objectName: "placeholderCard"
        visible: !registered.active
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 32)
        height: card.implicitHeight + 56
        radius: 12
        color: "#13151F"
        border.width: 1
        border.color: panel.bodyLayer ? Qt.rgba(0.118, 0.533, 0.898, 0.35) : Qt.rgba(1, 1, 1, 0.08)

        Column {
            id: card
            anchors.centerIn: parent
            width: parent.width - 64
            spacing: 0
            TeskIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: panel.shell.shownIcon
                size: 44
                color: panel.bodyLayer ? panel.accent : Qt.rgba(1, 1, 1, 0.25)
            }
            Item { width: 1; height: 12 }
            Text {
                textFormat: Text.PlainText
                objectName: "placeholderTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: panel.shell.shownTitle
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.bold: true
            }
            Item { width: 1; height: 6; visible: panel.shell.hasGroup }
            Text {
                textFormat: Text.PlainText
                objectName: "placeholderGroup"
                visible: panel.shell.hasGroup
                anchors.horizontalCenter: parent.horizontalCenter
                text: panel.shell.groupName
                color: Qt.rgba(1, 1, 1, 0.5)
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            Item { width: 1; height: 16 }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: hintText.implicitWidth + 28
                height: hintText.implicitHeight + 16
                radius: 8
                color: "transparent"
                border.width: 1
                border.color: panel.bodyLayer ? Qt.rgba(0.118, 0.533, 0.898, 0.45) : Qt.rgba(1, 1, 1, 0.08)
                Text {
                    id: hintText
                    textFormat: Text.PlainText
                    objectName: "placeholderHint"
                    anchors.centerIn: parent
                    text: panel.shell.hint
                    color: panel.bodyLayer ? panel.accent : Qt.rgba(1, 1, 1, 0.35)
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }
        }
    }
}
