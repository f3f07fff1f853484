import QtQuick
import Tesk.Shell

// The station opened last from this screen: the moving wave, its logo, its name and
// group, and the hint that OK opens the player.
Rectangle {
    id: bar
    objectName: "radioNowPlaying"
    property string name
    property string group
    property string logo

    height: 52
    color: "#141A28"

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        RadioAudioWaveIcon {
            anchors.verticalCenter: parent.verticalCenter
            running: bar.visible
        }
        TeskLogo {
            visible: bar.logo !== ""
            anchors.verticalCenter: parent.verticalCenter
            url: bar.logo
            size: 32
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: bar.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                width: Math.min(implicitWidth, bar.width - 360)
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Text {
                visible: bar.group !== ""
                text: bar.group
                textFormat: Text.PlainText
                elide: Text.ElideRight
                width: Math.min(implicitWidth, bar.width - 360)
                color: Qt.rgba(1, 1, 1, 0.5)
                font.family: Theme.fontFamily
                font.pixelSize: 11
            }
        }
    }
    Text {
        anchors.right: parent.right
        // Clear of the shell's clock pill in the top right corner.
        anchors.rightMargin: 120
        anchors.verticalCenter: parent.verticalCenter
        text: "OK — abrir player"
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.55)
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
}
