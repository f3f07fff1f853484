import QtQuick
import Tesk.Shell
import Tesk.Settings

// The reminder pill of a postponed optional update: "v" + version + " disponible".
// Taps only; it never takes the focus.
Rectangle {
    id: banner
    objectName: "appUpdateBanner"
    visible: AppUpdateService.shouldShowBanner
    implicitWidth: visible ? row.implicitWidth + 24 : 0
    implicitHeight: visible ? 32 : 0
    radius: 16
    color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.9)
    activeFocusOnTab: false

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        TeskIcon {
            name: "system_update"
            size: 18
            color: "white"
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            textFormat: Text.PlainText
            text: "v" + AppUpdateService.versionName + " disponible"
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: AppUpdateService.reopenFromBanner()
    }
}
