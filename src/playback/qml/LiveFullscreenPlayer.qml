import QtQuick
import Tesk.Shell
import Tesk.Player

// The live channel full screen: the picture (contained), status banners, and with
// the controls up the header and the control bar. Keys go to the controller.
FocusScope {
    id: screen
    objectName: "liveFullscreen"
    property LiveFullscreenPlayer controller
    readonly property LiveChannelPlayer live: controller ? controller.player : null
    focus: true

    Keys.onPressed: (event) => event.accepted = controller.keyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: (event) => event.accepted = controller.keyReleased(event.key, event.isAutoRepeat)

    Rectangle { anchors.fill: parent; color: "black" }
    LiveVideoArea {
        objectName: "fullscreenVideo"
        anchors.fill: parent
        player: screen.live
        pictureMode: MpvVideoItem.Fit
    }
    MouseArea { anchors.fill: parent; onClicked: screen.controller.tapPicture() }

    component Banner: Rectangle {
        property string text
        property bool spinner: false
        property bool failure: false
        anchors.centerIn: parent
        width: bannerRow.implicitWidth + 36
        height: 52
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.72)
        border.color: Qt.rgba(1, 1, 1, 0.15)
        Row {
            id: bannerRow
            anchors.centerIn: parent
            spacing: 12
            BusyRing { visible: parent.parent.spinner; size: 20 }
            TeskIcon { visible: parent.parent.failure; name: "error"; size: 22; color: "#E53935" }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: parent.parent.text; color: "white"
                font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.DemiBold
            }
        }
    }

    Banner {
        visible: screen.live && screen.live.recoveryMessage !== ""
        spinner: true
        text: screen.live ? screen.live.recoveryMessage : ""
    }
    BusyRing {
        anchors.centerIn: parent
        size: 36
        visible: screen.live && screen.live.recoveryMessage === "" && screen.live.loading
    }
    Banner {
        visible: screen.live && screen.live.error !== ""
        failure: true
        text: screen.live ? screen.live.error : ""
    }

    PlayerHeader {
        objectName: "liveHeader"
        visible: screen.controller.tier !== "hidden"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: screen.controller.title
        subtitle: screen.controller.subtitle
        onBack: screen.controller.back()
    }

    Item {
        objectName: "liveControls"
        visible: screen.controller.tier !== "hidden"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: controls.implicitHeight + 48
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.88) }
            }
        }
        Column {
            id: controls
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            spacing: 10
            Rectangle {
                objectName: "recBadge"
                visible: screen.live && screen.live.isRecording
                anchors.horizontalCenter: parent.horizontalCenter
                radius: 4; color: "#E53935"; width: 56; height: 22
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "● REC"; color: "white"; font.pixelSize: 11; font.weight: Font.Bold }
            }
            PlayerControlBar {
                actions: screen.controller.actions
                focusIndex: screen.controller.focusIndex
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                TeskIcon {
                    name: screen.controller.tier === "primary" ? "keyboard_arrow_down" : "keyboard_arrow_up"; size: 16
                    color: screen.controller.tier === "primary" ? "#4F8EF7" : "white"
                }
                Text {
                    textFormat: Text.PlainText
                    text: screen.controller.tier === "primary" ? "Grabar · Favoritos" : "←→ mover · OK elegir · ↑ atrás"
                    color: Qt.rgba(1, 1, 1, 0.7); font.family: Theme.fontFamily; font.pixelSize: 12
                }
            }
        }
    }
}
