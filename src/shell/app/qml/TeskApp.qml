import QtQuick
import Tesk.Shell

// The root view: the terms gate's current screen, with the full-screen pages, the
// dialogs and the snack bar of the application root drawn above it.
FocusScope {
    id: root
    focus: true

    Rectangle {
        anchors.fill: parent
        color: Theme.scaffoldBackground
    }

    Loader {
        id: screenLoader
        objectName: "screen"
        anchors.fill: parent
        focus: true
        sourceComponent: {
            switch (App.gate.state) {
            case TermsGateController.Terms:
                return termsScreen
            case TermsGateController.Accepted:
                return shell
            default:
                return checking
            }
        }
        // A page opened meanwhile keeps the keys.
        onLoaded: if (!pageLayer.current) item.forceActiveFocus()
    }

    Component {
        id: checking
        Rectangle { color: "#0A0C12" }
    }
    Component {
        id: termsScreen
        TermsScreen { controller: App.gate.terms }
    }
    Component {
        id: shell
        AppShell {}
    }

    PageLayer {
        id: pageLayer
        objectName: "pages"
        anchors.fill: parent
        host: App.pages
        restoreFocusTo: screenLoader.item
    }

    DialogLayer {
        objectName: "dialogLayer"
        anchors.fill: parent
        host: App.dialogs
        restoreFocusTo: pageLayer.currentItem ? pageLayer.currentItem : screenLoader.item
    }

    SnackBar {
        host: App.snackBars
    }
}
