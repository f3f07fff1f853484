import QtQuick
import Tesk.Shell

// The keyboard over the owner's screen: black at 55 % with the modal centred.
Rectangle {
    id: overlay
    property alias controller: modal.controller
    property alias title: modal.title
    property alias placeholder: modal.placeholder
    property alias hint: modal.hint
    property alias busy: modal.busy
    property alias status: modal.status
    property alias iconName: modal.iconName
    property alias masked: modal.masked
    // The modal's width, at most the overlay's less 16 px a side.
    property real modalWidth: 760
    color: Qt.rgba(0, 0, 0, 0.55)
    TeskFirestickKeyboardModal {
        id: modal
        anchors.centerIn: parent
        width: Math.min(overlay.modalWidth, overlay.width - 32)
    }
}
