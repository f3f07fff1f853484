import QtQuick
import Tesk.Shell

// Draws the root's full-screen pages (PageHost) above the current screen, each page's
// own view (named by its controller's `view` URL) with the controller handed in. Only
// the topmost page is shown and takes the keyboard focus; when the last page closes,
// the focus goes back to `restoreFocusTo` (the screen below).
Item {
    id: pageLayer
    property PageHost host
    property Item restoreFocusTo

    readonly property PageController current: host ? host.top : null
    // The view of the topmost page (the dialogs give the focus back to it).
    property Item currentItem: null
    visible: current !== null

    // One row per page: a push or pop above a page leaves its view as it is.
    Repeater {
        id: stack
        model: pageLayer.host ? pageLayer.host.pageModel : null
        delegate: Loader {
            id: pageLoader
            required property QtObject page
            readonly property bool isTop: page === pageLayer.current
            anchors.fill: parent
            visible: isTop
            Component.onCompleted: setSource(page.view, { controller: page })
            onLoaded: pageLayer.refreshFocus()
            onIsTopChanged: pageLayer.refreshFocus()
        }
    }

    function refreshFocus() {
        let top = null
        for (let i = 0; i < stack.count; ++i) {
            const loader = stack.itemAt(i)
            if (loader && loader.isTop && loader.item)
                top = loader.item
        }
        currentItem = top
        if (top)
            top.forceActiveFocus()
    }

    onCurrentChanged: {
        refreshFocus()
        if (current === null && restoreFocusTo)
            restoreFocusTo.forceActiveFocus()
    }
}
