import QtQuick
import Tesk.Shell

// Draws the topmost open dialog of the root's DialogHost over the screen and gives it
// the keyboard focus; when the last dialog closes the focus goes back to `restoreFocusTo`.
Item {
    id: dialogLayer
    property DialogHost host
    property Item restoreFocusTo

    readonly property DialogController current: host ? host.top : null
    visible: current !== null

    Loader {
        id: loader
        anchors.fill: parent
        active: dialogLayer.current !== null
        sourceComponent: !dialogLayer.current ? null
                         : dialogLayer.current.kind === "option" ? optionDialog
                         : dialogLayer.current.kind === "confirm" ? confirmDialog : null
        onLoaded: item.forceActiveFocus()
    }

    Component {
        id: optionDialog
        OptionDialog { controller: dialogLayer.current as DPadOptionDialogController }
    }
    Component {
        id: confirmDialog
        ConfirmDialog { controller: dialogLayer.current as ConfirmDialogController }
    }

    onCurrentChanged: if (current === null && restoreFocusTo) restoreFocusTo.forceActiveFocus()
}
