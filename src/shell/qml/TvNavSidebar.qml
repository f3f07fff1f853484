import QtQuick
import Tesk.Shell

// The sidebar menu: expanded with labels while the menu has the focus (marking the
// cursor), collapsed to icons otherwise (marking the open section). It only draws the
// navigation controller's state; keys are the key root's, taps go to the shell.
Rectangle {
    id: sidebar
    objectName: "sidebar"
    property ShellScreen shell
    readonly property TvNavController nav: shell.nav
    // Layers: menu 0, list 1, body 2. Slots: profile 0, search 1, main 2, refresh 3, settings 4.
    readonly property bool expanded: nav.layer === 0
    readonly property color accent: "#1E88E5"

    width: expanded ? shell.expandedWidth : 52
    Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    color: "black"
    clip: true

    // The 1 px border on the right.
    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Qt.rgba(1, 1, 1, 0.06)
        z: 2
    }

    // The 8 px dot of a notice, with a dark 1.5 px ring, just outside the icon's corner.
    component NoticeDot: Rectangle {
        width: 8
        height: 8
        radius: 4
        border.width: 1.5
        border.color: "#0A0C12"
    }

    component Cell: Item {
        id: cell
        property string label
        property string iconName
        property bool selected
        property color noticeColor: "transparent"
        readonly property bool hasNotice: noticeColor.a > 0
        // A notice pulses: opacity 0.55 + 0.45 t, t running 0 → 1 → 0 in 900 ms each way.
        property real pulseT: 0
        readonly property real pulse: 0.55 + 0.45 * pulseT
        SequentialAnimation on pulseT {
            running: cell.hasNotice && cell.visible
            loops: Animation.Infinite
            NumberAnimation { from: 0; to: 1; duration: 900 }
            NumberAnimation { from: 1; to: 0; duration: 900 }
        }
        signal tapped()

        width: sidebar.width - 1
        height: sidebar.expanded ? 46 : 48

        Rectangle {
            anchors.fill: parent
            color: cell.selected ? Qt.rgba(0.118, 0.533, 0.898, sidebar.expanded ? 0.12 : 0.15) : "transparent"
            Behavior on color { ColorAnimation { duration: 200 } }
        }
        // Expanded: a 24 px bar 4 px from the left edge.
        Rectangle {
            visible: sidebar.expanded
            x: 4
            anchors.verticalCenter: parent.verticalCenter
            height: 24
            width: cell.selected ? 3 : 0
            color: sidebar.accent
            Behavior on width { NumberAnimation { duration: 70 } }
        }
        // Collapsed: a bar at the left edge with 12 px insets.
        Rectangle {
            visible: !sidebar.expanded && cell.selected
            x: 0
            y: 12
            width: 3
            height: parent.height - 24
            radius: 2
            color: sidebar.accent
        }
        Row {
            visible: sidebar.expanded
            x: 7
            height: parent.height
            Item {
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 20
                TeskIcon {
                    anchors.centerIn: parent
                    name: cell.iconName
                    size: 20
                    color: cell.hasNotice ? cell.noticeColor : cell.selected ? sidebar.accent : Qt.rgba(1, 1, 1, 0.78)
                    opacity: cell.hasNotice ? cell.pulse : 1
                }
                NoticeDot { visible: cell.hasNotice; x: 20 + 4 + 2 - width; y: -2; color: cell.noticeColor }
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: cell.width - 7 - 28 - 8 - (cell.hasNotice ? 13 : 0)
                text: cell.label
                elide: Text.ElideNone
                clip: true
                maximumLineCount: 1
                color: cell.hasNotice ? cell.noticeColor : cell.selected ? sidebar.accent : Qt.rgba(1, 1, 1, 0.78)
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.weight: cell.selected || cell.hasNotice ? Font.Bold : Font.Medium
            }
            Rectangle {
                visible: cell.hasNotice
                anchors.verticalCenter: parent.verticalCenter
                width: 7
                height: 7
                radius: 3.5
                color: cell.noticeColor
            }
        }
        Item {
            visible: !sidebar.expanded
            anchors.centerIn: parent
            width: 22
            height: 22
            TeskIcon {
                anchors.centerIn: parent
                name: cell.iconName
                size: cell.hasNotice ? 20 : 22
                color: cell.hasNotice ? cell.noticeColor : cell.selected ? sidebar.accent : Qt.rgba(1, 1, 1, 0.45)
                opacity: cell.hasNotice ? cell.pulse : 1
            }
            NoticeDot { visible: cell.hasNotice; x: parent.width + 2 - width; y: -2; color: cell.noticeColor }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: cell.tapped()
        }
    }

    function rowSelected(sectionIndex, slot) {
        if (expanded)
            return nav.menuSlot === slot
        return nav.openIndex === sectionIndex
    }

    Column {
        id: top
        width: parent.width
        ProfileHeader {
            visible: sidebar.shell.hasProfileRow
            width: sidebar.width - 1
            expanded: sidebar.expanded
            focused: sidebar.nav.menuSlot === 0
            caption: sidebar.shell.profileCaption
            onTapped: sidebar.shell.tapSection(sidebar.nav.profileIndex)
        }
        Rectangle {
            visible: sidebar.shell.hasProfileRow
            width: sidebar.width - 1
            height: 1
            color: Qt.rgba(1, 1, 1, 0.06)
        }
        Cell {
            objectName: "sidebarSearch"
            visible: sidebar.shell.searchRow.sectionIndex !== undefined
            label: sidebar.shell.searchRow.label ?? ""
            iconName: sidebar.shell.searchRow.icon ?? ""
            selected: sidebar.rowSelected(sidebar.nav.searchIndex, 1)
            onTapped: sidebar.shell.tapSection(sidebar.nav.searchIndex)
        }
    }

    Column {
        id: bottom
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6
        width: parent.width
        Cell {
            objectName: "sidebarRefresh"
            visible: sidebar.shell.refreshRow.sectionIndex !== undefined
            label: sidebar.shell.refreshRow.label ?? ""
            iconName: sidebar.shell.refreshRow.icon ?? ""
            selected: sidebar.rowSelected(sidebar.nav.refreshIndex, 3)
            noticeColor: sidebar.shell.playlistChangeNotice ? "#FFB020" : "transparent"
            onTapped: sidebar.shell.tapSection(sidebar.nav.refreshIndex)
        }
        Cell {
            objectName: "sidebarSettings"
            visible: sidebar.shell.settingsRow.sectionIndex !== undefined
            label: sidebar.shell.settingsRow.label ?? ""
            iconName: sidebar.shell.settingsRow.icon ?? ""
            selected: sidebar.rowSelected(sidebar.nav.settingsIndex, 4)
            onTapped: sidebar.shell.tapSection(sidebar.nav.settingsIndex)
        }
    }

    // The main rows, centred in the height left over, scrolling when they do not fit.
    Item {
        id: middle
        anchors.top: top.bottom
        anchors.bottom: bottom.top
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        width: parent.width

        ListView {
            id: mainList
            objectName: "sidebarMain"
            width: parent.width
            height: Math.min(parent.height, contentHeight)
            anchors.verticalCenter: parent.verticalCenter
            model: sidebar.shell.sidebarMain
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            delegate: Cell {
                required property int index
                required property var model
                readonly property int sectionIndex: model.sectionIndex
                label: model.label
                iconName: model.icon
                // Weather alerts: red for an extreme one, else orange (kind 10 is weather).
                noticeColor: model.kind === 10 && ShellWeather.hasAlerts
                             ? (ShellWeather.hasExtremeAlert ? "#E53935" : "#FF8A00") : "transparent"
                selected: sidebar.expanded ? (sidebar.nav.menuSlot === 2 && sidebar.nav.menuIndex === index)
                                           : sidebar.nav.openIndex === sectionIndex
                onTapped: sidebar.shell.tapSection(sectionIndex)
            }

            NumberAnimation {
                id: scrollAnimation
                target: mainList
                property: "contentY"
                duration: 90
                easing.type: Easing.OutCubic
            }
            function scrollToCursor(animated) {
                if (!sidebar.expanded || sidebar.nav.menuSlot !== 2 || count === 0)
                    return
                const target = sidebar.shell.sidebarScrollOffset(sidebar.nav.menuIndex, count, contentY, height,
                                                                 Math.max(0, contentHeight - height))
                scrollAnimation.stop()
                if (animated) {
                    scrollAnimation.to = target
                    scrollAnimation.start()
                } else {
                    contentY = target
                }
            }
            // A scroll worked out for other sizes (the window still opening, or resized
            // while the list moves) would end at an offset the rows no longer need, and
            // nothing else brings them back: work it out again for the new sizes.
            function followSizes() {
                scrollAnimation.stop()
                contentY = Math.max(0, Math.min(contentY, contentHeight - height))
                scrollToCursor(false)
            }
            onHeightChanged: Qt.callLater(followSizes)
            onContentHeightChanged: Qt.callLater(followSizes)
            Connections {
                target: sidebar.nav
                function onChanged() {
                    if (sidebar.expanded)
                        mainList.scrollToCursor(true)
                }
            }
            Component.onCompleted: Qt.callLater(() => mainList.scrollToCursor(false))
        }
    }

    onExpandedChanged: if (expanded) Qt.callLater(() => mainList.scrollToCursor(false))
}
