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

    // Views of the dialogs that subsystems above the shell open, by kind; each has a
    // `controller` property.
    readonly property var upperViews: ({
        "pin_entry": "qrc:/qt/qml/Tesk/Profiles/PinEntryOverlay.qml",
        "security_pin": "qrc:/qt/qml/Tesk/Profiles/PinDialog.qml",
        "recovery_code": "qrc:/qt/qml/Tesk/Profiles/RecoveryCodeDialog.qml",
        "text_entry": "qrc:/qt/qml/Tesk/Profiles/TextEntryDialog.qml",
        "profile_delete": "qrc:/qt/qml/Tesk/Profiles/ProfileDeleteDialog.qml",
        "device_type": "qrc:/qt/qml/Tesk/Settings/DeviceTypeDialog.qml",
        "terms_privacy": "qrc:/qt/qml/Tesk/Settings/TermsPrivacyDialog.qml",
        "app_update": "qrc:/qt/qml/Tesk/Settings/AppUpdateDialog.qml",
        "update_check": "qrc:/qt/qml/Tesk/Settings/UpdateCheckDialog.qml",
        "error_notice": "qrc:/qt/qml/Tesk/Screens/ErrorNoticeDialog.qml"
    })

    Loader {
        id: loader
        anchors.fill: parent
        active: dialogLayer.current !== null
        sourceComponent: !dialogLayer.current ? null
                         : dialogLayer.current.kind === "option" ? optionDialog
                         : dialogLayer.current.kind === "confirm" ? confirmDialog : null
        onLoaded: item.forceActiveFocus()
    }

    Loader {
        id: upperLoader
        anchors.fill: parent
        readonly property string view: dialogLayer.current && dialogLayer.upperViews[dialogLayer.current.kind] !== undefined
                                        ? dialogLayer.upperViews[dialogLayer.current.kind] : ""
        active: view !== ""
        source: view
        onLoaded: {
            item.controller = dialogLayer.current
            item.forceActiveFocus()
        }
    }

    Component {
        id: optionDialog
        OptionDialog { controller: dialogLayer.current as DPadOptionDialogController }
    }
    Component {
        id: confirmDialog
        ConfirmDialog { controller: dialogLayer.current as ConfirmDialogController }
    }

    onCurrentChanged: {
        if (current !== null && upperLoader.item && upperLoader.view !== "")
            upperLoader.item.controller = current // another dialog of the same kind on top
        if (current === null && restoreFocusTo)
            restoreFocusTo.forceActiveFocus()
    }
}
