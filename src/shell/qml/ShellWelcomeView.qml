import QtQuick
import Tesk.Shell

// Before any playlist exists: the welcome, the two supported formats and "Agregar Lista".
Rectangle {
    id: view
    objectName: "welcomeView"
    property ShellScreen shell
    readonly property color accent: "#1E88E5"
    color: "black"

    // The shell gives it the keys (AppShell.qml): only while no page is open above.
    function takeFocus() {
        if (visible)
            addButton.forceActiveFocus()
    }

    component FormatRow: Row {
        property string iconName
        property string title
        property string subtitle
        spacing: 12
        TeskIcon { name: parent.iconName; size: 22; color: view.accent; anchors.verticalCenter: parent.verticalCenter }
        Column {
            Text { textFormat: Text.PlainText; text: title; color: "white"; font.family: Theme.fontFamily; font.pixelSize: 14; font.bold: true }
            Text { textFormat: Text.PlainText; text: subtitle; color: Qt.rgba(1, 1, 1, 0.5); font.family: Theme.fontFamily; font.pixelSize: 12 }
        }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(480, parent.width - 48)
        spacing: 14
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            radius: 16
            color: "#13151F"
            TeskIcon { anchors.centerIn: parent; name: "play_arrow"; size: 40; color: view.accent }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Bienvenido a Tesk Player"
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.bold: true
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Para comenzar, agrega una lista de canales.\nTesk Player soporta los formatos más populares."
            color: Qt.rgba(1, 1, 1, 0.7)
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        Rectangle {
            width: parent.width
            height: formats.implicitHeight + 32
            radius: 12
            color: "#13151F"
            Column {
                id: formats
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                FormatRow { iconName: "link"; title: "M3U URL"; subtitle: "Enlace directo a lista .m3u/.m3u8" }
                FormatRow { iconName: "tv"; title: "Xtream Login"; subtitle: "Servidor + usuario + contraseña" }
            }
        }
        ShellButton {
            id: addButton
            objectName: "addPlaylistButton"
            anchors.horizontalCenter: parent.horizontalCenter
            shell: view.shell
            label: "Agregar Lista"
            iconName: "add"
        }
    }
}
