import QtQuick
import Tesk.Shell

// A failed playlist load without a ready index: the loader's message and the way to
// the playlist manager. Its button holds the focus while the body layer has it.
Rectangle {
    id: view
    objectName: "errorView"
    property ShellScreen shell
    color: "black"

    function syncFocus() {
        if (visible && shell.nav.layer === 2)
            manageButton.forceActiveFocus()
    }
    onVisibleChanged: Qt.callLater(syncFocus)
    Connections {
        target: view.shell.nav
        function onChanged() { view.syncFocus() }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(480, parent.width - 48)
        spacing: 14
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            radius: 36
            color: Qt.rgba(0.898, 0.224, 0.208, 0.12)
            TeskIcon { anchors.centerIn: parent; name: "error"; size: 36; color: "#E53935" }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Error al cargar la lista"
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.bold: true
        }
        Text {
            textFormat: Text.PlainText
            objectName: "errorMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.shell.errorMessage
            color: Qt.rgba(1, 1, 1, 0.75)
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Verifica que la URL o credenciales sean correctas\ny que el dispositivo tenga acceso a Internet."
            color: Qt.rgba(1, 1, 1, 0.45)
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        ShellButton {
            id: manageButton
            anchors.horizontalCenter: parent.horizontalCenter
            shell: view.shell
            label: "Administrar Listas"
            iconName: "settings"
        }
    }
}
