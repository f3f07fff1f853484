import QtQuick
import Tesk.Shell

// The shell: sidebar menu and main area (list column and section body, or the loading
// screen, or the error view), or the welcome view before any playlist exists. Every key
// no deeper element takes reaches the shell's key root here.
FocusScope {
    id: appShell
    objectName: "appShell"
    focus: true
    property alias screen: shell
    // Layers: menu 0, list 1, body 2.
    readonly property bool compact: width < 600
    readonly property bool touch: DeviceProfile.usesTouch

    ShellScreen { id: shell }

    Keys.onPressed: (event) => event.accepted = shell.rootKeyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: (event) => event.accepted = shell.rootKeyReleased(event.key, event.isAutoRepeat)

    // Menu and list keys reach the root whatever element of the shell had the focus: it
    // takes it back on every change outside the body layer. A dialog above keeps it.
    function focusInsideShell() {
        for (let item = Window.activeFocusItem; item; item = item.parent)
            if (item === appShell)
                return true
        return Window.activeFocusItem === null
    }
    Connections {
        target: shell.nav
        function onChanged() {
            if (shell.nav.layer !== 2 && !appShell.activeFocus && appShell.focusInsideShell())
                appShell.forceActiveFocus()
        }
    }

    // The welcome view replaces the whole shell and its button is the only way on: it
    // holds the keys whenever they are the shell's, when it appears and when a page
    // above closes and hands them back. A page still open keeps them.
    readonly property bool sectionsShown: shell.mode !== ShellScreen.Welcome
    function focusWelcome() {
        if (!appShell.sectionsShown && appShell.focusInsideShell())
            welcome.takeFocus()
    }
    onActiveFocusChanged: if (activeFocus) Qt.callLater(appShell.focusWelcome)
    Connections {
        target: shell
        function onMainAreaChanged() { Qt.callLater(appShell.focusWelcome) }
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    ShellWelcomeView {
        id: welcome
        visible: !appShell.sectionsShown
        anchors.fill: parent
        shell: shell
    }

    Item {
        id: scaffold
        visible: appShell.sectionsShown
        anchors.fill: parent

        TvNavSidebar {
            id: sidebar
            shell: shell
            height: parent.height
            visible: shell.nav.showChromePanels || (appShell.touch && appShell.width >= 600)
        }

        Item {
            id: mainArea
            objectName: "mainArea"
            anchors.left: sidebar.visible ? sidebar.right : parent.left
            anchors.right: parent.right
            height: parent.height

            TeskLoadingScreen {
                anchors.fill: parent
                visible: shell.mode === ShellScreen.Loading || shell.mode === ShellScreen.IndexError
                message: shell.loadingTitle
                detail: shell.loadingSubtitle
            }
            ShellErrorView {
                anchors.fill: parent
                visible: shell.mode === ShellScreen.LoadError
                shell: shell
            }
            Item {
                id: content
                anchors.fill: parent
                visible: shell.mode === ShellScreen.Content && shell.shownIndex >= 0

                SectionListColumn {
                    id: listColumn
                    visible: shell.showList
                    compact: appShell.compact
                    height: parent.height
                    shell: shell
                }
                SectionBodyPanel {
                    visible: !(shell.showList && appShell.compact)
                    anchors.left: listColumn.visible ? listColumn.right : parent.left
                    anchors.right: parent.right
                    height: parent.height
                    shell: shell
                    // The body and the content area share their right edge.
                    cornerWidth: 16 + Math.max(clockBar.width, statusRow.width)
                }
                ClockWeatherBar {
                    id: clockBar
                    anchors.top: parent.top
                    anchors.topMargin: 12
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                }
                // The status views (update banner, expiry badge), 6 under the clock bar.
                Row {
                    id: statusRow
                    objectName: "shellStatusRow"
                    anchors.top: clockBar.bottom
                    anchors.topMargin: 6
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    spacing: 8
                    Repeater {
                        model: shell.statusViews
                        delegate: Loader {
                            required property url modelData
                            source: modelData
                        }
                    }
                }
            }
        }

        // On touch screens narrower than 600: the way back to the menu.
        Rectangle {
            visible: appShell.touch && appShell.compact && shell.nav.layer !== 0
            x: 6
            y: 6
            width: 40
            height: 40
            radius: 20
            color: Qt.rgba(0, 0, 0, 0.55)
            TeskIcon { anchors.centerIn: parent; name: "menu"; size: 22; color: "white" }
            MouseArea { anchors.fill: parent; onClicked: shell.nav.exitToMenu() }
        }

        ProfileWelcomeSplashView {
            anchors.fill: parent
        }
    }
}
