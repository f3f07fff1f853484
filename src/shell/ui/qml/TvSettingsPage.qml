import QtQuick
import Tesk.Shell

// The generic settings list page. Focus, keys and rows are in TvSettingsPageController;
// the view draws them and scrolls the focused row to about a third from the top.
FocusScope {
    id: page
    objectName: "tvSettingsPage"
    property TvSettingsPageController controller

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    Row {
        id: titleBar
        x: 48
        y: 32
        spacing: 12
        TeskIcon { name: page.controller ? page.controller.icon : ""; color: "#1E88E5"; size: 28 }
        Text {
            textFormat: Text.PlainText
            text: page.controller ? page.controller.title : ""
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.weight: Font.DemiBold
        }
    }
    Text {
        textFormat: Text.PlainText
        anchors.right: parent.right
        anchors.rightMargin: 48
        y: 38
        text: page.controller ? page.controller.backHint : ""
        color: Qt.rgba(1, 1, 1, 0.45)
        font.family: Theme.fontFamily
        font.pixelSize: 14
    }

    ListView {
        id: list
        objectName: "tvSettingsRows"
        anchors.fill: parent
        anchors.topMargin: 88
        anchors.leftMargin: 48
        anchors.rightMargin: 48
        clip: true
        spacing: 8
        model: page.controller ? page.controller.rows : []
        delegate: Item {
            id: tile
            required property int index
            required property var modelData
            readonly property bool focused: page.controller && page.controller.focusedRow === index
            width: ListView.view.width
            height: modelData.isHeader ? 32 : 64

            Text {
                textFormat: Text.PlainText
                visible: tile.modelData.isHeader
                anchors.bottom: parent.bottom
                text: tile.modelData.title.toUpperCase()
                color: Qt.rgba(1, 1, 1, 0.45)
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.letterSpacing: 1.5
            }
            Rectangle {
                id: tileFrame
                visible: !tile.modelData.isHeader
                anchors.fill: parent
                radius: 12
                color: tile.focused ? Qt.rgba(tile.modelData.accent.r, tile.modelData.accent.g, tile.modelData.accent.b, 0.18)
                                    : "#14161A"
                border.width: tile.focused ? 2 : 1
                border.color: tile.focused ? tile.modelData.accent : Qt.rgba(1, 1, 1, 0.08)
                opacity: tile.modelData.disabled ? 0.5 : tile.modelData.dimmed && !tile.focused ? 0.6 : 1

                TeskIcon {
                    id: rowIcon
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: tile.modelData.icon
                    visible: name !== ""
                    color: tile.focused ? tile.modelData.accent : Qt.rgba(1, 1, 1, 0.7)
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    x: rowIcon.visible ? 56 : 16
                    width: parent.width - x - 80
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: tile.modelData.title
                        elide: Text.ElideRight
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: 16
                        font.bold: tile.focused
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        visible: text !== ""
                        text: tile.modelData.subtitle
                        elide: Text.ElideRight
                        color: Qt.rgba(1, 1, 1, 0.55)
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                }
                // The trailing mark: a status chip; else a chevron, a check or a switch drawn as
                // icons ("blank": an empty space as wide as the check); else the row's own
                // short text.
                readonly property string trailingIcon: tile.modelData.chip !== "" ? ""
                                                       : tile.modelData.trailing === "" || tile.modelData.trailing === "chevron"
                                                       ? "chevron_right"
                                                       : tile.modelData.trailing === "blank" ? "check"
                                                       : ["check", "toggle_on", "toggle_off"].includes(tile.modelData.trailing)
                                                         ? tile.modelData.trailing : ""
                readonly property color trailingColor: tile.focused || tile.modelData.trailing === "toggle_on"
                                                       || tile.modelData.trailing === "check"
                                                       ? tile.modelData.accent : Qt.rgba(1, 1, 1, 0.45)
                Rectangle {
                    objectName: "tvSettingsChip"
                    visible: tile.modelData.chip !== ""
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: chipText.implicitWidth + 20
                    height: chipText.implicitHeight + 8
                    radius: height / 2
                    color: Qt.rgba(tile.modelData.accent.r, tile.modelData.accent.g, tile.modelData.accent.b, 0.16)
                    border.width: 1
                    border.color: Qt.rgba(tile.modelData.accent.r, tile.modelData.accent.g, tile.modelData.accent.b, 0.5)
                    Text {
                        id: chipText
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: tile.modelData.chip
                        color: tile.modelData.accent
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                }
                TeskIcon {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tileFrame.trailingIcon !== "" && (!tile.modelData.disabled || tile.modelData.trailing !== "")
                    opacity: tile.modelData.trailing === "blank" ? 0 : 1
                    name: tileFrame.trailingIcon
                    size: tile.modelData.trailing.startsWith("toggle") ? 30 : 22
                    color: tileFrame.trailingColor
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tileFrame.trailingIcon === "" && tile.modelData.chip === ""
                    text: tile.modelData.trailing
                    color: tileFrame.trailingColor
                    font.family: Theme.fontFamily
                    font.pixelSize: 18
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !tile.modelData.disabled
                    onClicked: page.controller.tap(tile.index)
                }
            }
        }
        NumberAnimation { id: scroll; target: list; property: "contentY"; duration: 180; easing.type: Easing.OutCubic }
    }

    Connections {
        target: page.controller
        // After a key move, bring the focused row to about a third from the top.
        function onMoved() {
            const row = page.controller.focusedRow
            if (row < 0)
                return
            const item = list.itemAtIndex(row)
            if (!item)
                return
            const maxY = Math.max(0, list.contentHeight - list.height)
            scroll.to = Math.min(maxY, Math.max(0, item.y - list.height * 0.35 + item.height / 2))
            scroll.restart()
        }
    }
}
