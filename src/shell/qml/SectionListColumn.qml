import QtQuick
import Tesk.Shell

// The open section's list column: pinned rows, the all-row and the provider groups.
// Draws the navigation controller's state; the key root moves the cursor, taps select.
Rectangle {
    id: column
    objectName: "listColumn"
    property ShellScreen shell
    property bool compact: false
    readonly property TvNavController nav: shell.nav
    // Layers: menu 0, list 1, body 2.
    readonly property bool listLayer: nav.layer === 1
    readonly property color accent: "#1E88E5"
    readonly property int cursor: shell.listCursor

    width: compact ? parent.width : 220
    Behavior on width { NumberAnimation { duration: 180 } }
    color: "black"

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: column.listLayer ? Qt.rgba(0.118, 0.533, 0.898, 0.25) : Qt.rgba(1, 1, 1, 0.06)
        z: 2
    }

    Text {
        id: title
        textFormat: Text.PlainText
        x: 10
        y: 10
        width: parent.width - 18
        text: column.shell.listTitle
        elide: Text.ElideRight
        maximumLineCount: 1
        color: column.listLayer ? "white" : Qt.rgba(1, 1, 1, 0.54)
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.bold: true
    }

    ListView {
        id: rows
        objectName: "listRows"
        anchors.top: title.bottom
        anchors.topMargin: 6
        anchors.bottom: parent.bottom
        width: parent.width - 1
        clip: true
        model: column.shell.listRows
        boundsBehavior: Flickable.StopAtBounds
        footer: Item { height: 8 }
        delegate: Item {
            id: row
            required property int index
            required property string groupId
            required property string displayName
            required property bool special
            required property string icon
            readonly property bool marked: index === column.cursor
            readonly property bool focused: column.listLayer && marked
            readonly property bool selected: !column.listLayer && marked
            readonly property bool dimmed: !column.listLayer
            readonly property color labelColor: focused ? column.accent
                                              : selected ? Qt.rgba(1, 1, 1, 0.90)
                                              : special ? Qt.rgba(1, 1, 1, dimmed ? 0.55 : 0.88)
                                              : Qt.rgba(1, 1, 1, dimmed ? 0.35 : 0.75)
            width: rows.width
            height: 42

            Rectangle {
                anchors.fill: parent
                color: row.focused ? Qt.rgba(0.118, 0.533, 0.898, 0.14)
                     : row.selected ? Qt.rgba(1, 1, 1, 0.08)
                     : row.special ? Qt.rgba(1, 1, 1, 0.03) : "transparent"
                Behavior on color { ColorAnimation { duration: 200 } }
            }
            Rectangle {
                objectName: "rowBar"
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                height: 20
                width: row.focused || row.selected ? 3 : 0
                color: row.focused ? column.accent : Qt.rgba(0.118, 0.533, 0.898, 0.45)
                Behavior on width { NumberAnimation { duration: 70 } }
            }
            Row {
                x: 7
                height: parent.height
                Item { width: row.special ? 6 : 0; height: 1 }
                TeskIcon {
                    visible: row.special
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.icon
                    size: 14
                    color: row.focused ? column.accent
                         : row.selected ? Qt.rgba(1, 1, 1, 0.28) : Qt.rgba(1, 1, 1, row.dimmed ? 0.28 : 0.45)
                }
                Item { width: row.special ? 6 : 8; height: 1 }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    width: row.width - 7 - (row.special ? 32 : 8) - 6
                    text: row.displayName
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: row.labelColor
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: row.focused || row.selected || row.special ? Font.Bold : Font.Medium
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: column.shell.tapRow(row.index, column.compact)
            }
        }

        NumberAnimation {
            id: scrollAnimation
            target: rows
            property: "contentY"
            duration: 120
            easing.type: Easing.OutQuad
        }
        function scrollToCursor(animated) {
            if (count === 0)
                return
            const target = column.shell.listScrollOffset(column.cursor, count, height,
                                                         Math.max(0, contentHeight - height))
            scrollAnimation.stop()
            if (animated) {
                scrollAnimation.to = target
                scrollAnimation.start()
            } else {
                contentY = target
            }
        }
        Connections {
            target: column.nav
            function onChanged() { rows.scrollToCursor(true) }
        }
        // The shell may settle the cursor after the controller's listeners ran.
        Connections {
            target: column
            function onCursorChanged() { rows.scrollToCursor(true) }
        }
        Component.onCompleted: Qt.callLater(() => rows.scrollToCursor(false))
    }

    property string lastTitle: ""
    Component.onCompleted: lastTitle = shell.listTitle
    Connections {
        target: column.shell
        function onContentChanged() {
            if (column.shell.listTitle !== column.lastTitle) {
                column.lastTitle = column.shell.listTitle
                Qt.callLater(() => { rows.contentY = 0 })
            }
        }
    }
}
