import QtQuick
import Tesk.Shell
import Tesk.Player

// The VOD player's view: the picture, then the control panel, side list, audio-delay
// panel, seek preview, resume notice, spinner, reconnect box, lost-connection notice,
// queue badge and auto-next card, bottom to top; or only the failure view. Every key
// goes to the controller.
FocusScope {
    id: screen
    objectName: "videoPlayerScreen"
    property VideoPlayerScreen controller
    focus: true

    Keys.onPressed: (event) => event.accepted = controller.keyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: (event) => event.accepted = controller.keyReleased(event.key, event.isAutoRepeat)

    Rectangle { anchors.fill: parent; color: "#0A0C12" }

    Item {
        id: content
        anchors.fill: parent
        visible: !screen.controller.hasError

        // 1. The picture.
        Rectangle {
            anchors.fill: parent
            color: "black"
            visible: !screen.controller.isRadio
            MpvVideoItem {
                id: video
                objectName: "video"
                anchors.fill: parent
                player: screen.controller.player
                pictureMode: screen.controller.aspectMode
            }
        }
        Column {
            objectName: "audioBackdrop"
            visible: screen.controller.isRadio
            anchors.centerIn: parent
            spacing: 16
            TeskIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "radio"; size: 96; color: Qt.rgba(1, 1, 1, 0.35) }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: screen.controller.title; color: "white"
                font.family: Theme.fontFamily; font.pixelSize: 18; font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
            }
        }
        MouseArea { anchors.fill: parent; onClicked: screen.controller.tapPicture() }

        // 2. The control panel.
        Item {
            id: panel
            objectName: "controlPanel"
            visible: screen.controller.tier !== "hidden"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: panelColumn.implicitHeight + 48
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0.0; color: "transparent" }
                    GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.88) }
                }
            }
            Column {
                id: panelColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 24
                spacing: 12
                Row {
                    width: parent.width
                    spacing: 12
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width - (recBadge.visible ? recBadge.width + 12 : 0) - timeLabel.width - 12
                        elide: Text.ElideRight; maximumLineCount: 1
                        text: screen.controller.title; color: "white"
                        font.family: Theme.fontFamily; font.pixelSize: 18; font.weight: Font.DemiBold
                    }
                    Rectangle {
                        id: recBadge
                        visible: screen.controller.isRecording
                        radius: 4; color: "#E53935"; width: 52; height: 22
                        Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "● REC"; color: "white"; font.pixelSize: 11; font.weight: Font.Bold }
                    }
                    Item {
                        id: timeLabel
                        width: screen.controller.isLive ? liveBadge.width : timeText.implicitWidth
                        height: 22
                        Text {
                            id: timeText
                            textFormat: Text.PlainText
                            visible: !screen.controller.isLive
                            text: screen.controller.timeText; color: "white"
                            font.family: Theme.fontFamily; font.pixelSize: 14
                        }
                        Rectangle {
                            id: liveBadge
                            visible: screen.controller.isLive
                            radius: 4; color: "#E53935"; width: 70; height: 22
                            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "EN VIVO"; color: "white"; font.pixelSize: 11; font.weight: Font.Bold }
                        }
                    }
                }
                SeekBar {
                    visible: !screen.controller.isLive
                    width: parent.width
                    fraction: screen.controller.durationMs < 1 ? 0
                              : Math.max(0, Math.min(1, screen.controller.positionMs / screen.controller.durationMs))
                }
                PlayerControlBar {
                    objectName: "controlBar"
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
                        text: screen.controller.tier === "primary" ? screen.controller.moreOptionsLabel
                                                                   : "←→ mover · OK elegir · ↑ atrás"
                        color: Qt.rgba(1, 1, 1, 0.7); font.family: Theme.fontFamily; font.pixelSize: 12
                    }
                }
            }
        }

        // 3. The side list.
        PlayerSideList {
            objectName: "sideList"
            visible: screen.controller.sideList !== ""
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            title: screen.controller.sideList === "audio" ? "Audio" : "Subtítulos"
            icon: screen.controller.sideList === "audio" ? "equalizer" : "closed_caption"
            tracks: screen.controller.sideTracks
            currentId: screen.controller.sideCurrentId
            highlighted: screen.controller.sideIndex
        }

        // 4. The audio-delay panel.
        SyncOverlay {
            visible: screen.controller.syncOpen
            anchors.centerIn: parent
            delayText: screen.controller.audioDelayText
            title: screen.controller.texts.syncTitle
        }

        // 5. The seek preview.
        SeekPreview {
            visible: screen.controller.scrubPending && screen.controller.tier === "hidden"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            targetMs: screen.controller.scrubTargetMs
            originMs: screen.controller.scrubOriginMs
            durationMs: screen.controller.durationMs
            targetText: screen.controller.scrubTargetText
        }

        // 6. The resume notice.
        ResumeToast {
            visible: screen.controller.resumeShown
            text: screen.controller.resumeText
            shown: screen.controller.resumeVisible
        }

        // 7. The spinner.
        BusyRing {
            anchors.centerIn: parent
            visible: screen.controller.showSpinner
            size: 44
        }

        // 8. The reconnect box.
        Rectangle {
            objectName: "reconnecting"
            visible: screen.controller.recoveryMessage !== ""
            anchors.centerIn: parent
            width: reconnectRow.implicitWidth + 36
            height: 52
            radius: 12
            color: Qt.rgba(0, 0, 0, 0.72)
            border.color: Qt.rgba(1, 1, 1, 0.12)
            Row {
                id: reconnectRow
                anchors.centerIn: parent
                spacing: 12
                TeskIcon { visible: screen.controller.recoveryOffline; name: "wifi_off"; size: 22; color: "#FFB74D" }
                BusyRing { visible: !screen.controller.recoveryOffline; size: 20 }
                Text {
                    textFormat: Text.PlainText
                    text: screen.controller.recoveryMessage; color: "white"
                    font.family: Theme.fontFamily; font.pixelSize: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        // 9. The lost-connection notice.
        Column {
            visible: screen.controller.connectionLost && screen.controller.recoveryMessage === ""
            anchors.centerIn: parent
            spacing: 8
            TeskIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "wifi_off"; size: 48; color: "#E53935" }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: screen.controller.texts.connectionLost; color: "white"
                font.family: Theme.fontFamily; font.pixelSize: 16
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: screen.controller.texts.pressRetry; color: Qt.rgba(1, 1, 1, 0.6)
                font.family: Theme.fontFamily; font.pixelSize: 13
            }
        }

        // 10. The queue badge.
        Rectangle {
            objectName: "queueBadge"
            visible: screen.controller.hasQueue
            x: 16; y: 16
            radius: 8
            color: Qt.rgba(0, 0, 0, 0.55)
            width: badgeRow.implicitWidth + 16
            height: 36
            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 8
                TeskIcon {
                    visible: screen.controller.canStepBack; name: "skip_previous"; size: 20; color: "white"
                    MouseArea { anchors.fill: parent; onClicked: screen.controller.stepQueue(-1) }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "queueText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: screen.controller.queueText; color: "white"
                    font.family: Theme.fontFamily; font.pixelSize: 13
                }
                TeskIcon {
                    visible: screen.controller.canStepForward; name: "skip_next"; size: 20; color: "white"
                    MouseArea { anchors.fill: parent; onClicked: screen.controller.stepQueue(1) }
                }
            }
        }

        // 11. The auto-next card.
        Rectangle {
            objectName: "autoNextCard"
            visible: screen.controller.autoNextLeft > 0
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            width: 300
            height: 110
            radius: 12
            color: "#E0141824"
            border.color: "#4F8EF7"
            Row {
                x: 16; y: 16
                width: parent.width - 32
                spacing: 8
                TeskIcon { name: "skip_next"; size: 20; color: "white" }
                Text {
                    textFormat: Text.PlainText
                    text: "Siguiente episodio"; color: "white"; width: parent.width - 80
                    font.family: Theme.fontFamily; font.pixelSize: 14; font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "autoNextCount"
                    text: screen.controller.autoNextLeft + "s"; color: "#4F8EF7"
                    font.family: Theme.fontFamily; font.pixelSize: 14; font.weight: Font.Bold
                }
            }
            Row {
                x: 16; y: 56
                spacing: 8
                Rectangle {
                    width: 170; height: 38; radius: 8; color: "#4F8EF7"
                    Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "OK · ver ahora"; color: "white"; font.family: Theme.fontFamily; font.pixelSize: 13 }
                    MouseArea { anchors.fill: parent; onClicked: screen.controller.playNextNow() }
                }
                Rectangle {
                    width: 96; height: 38; radius: 8; color: Qt.rgba(1, 1, 1, 0.1)
                    Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "← cancelar"; color: "white"; font.family: Theme.fontFamily; font.pixelSize: 13 }
                    MouseArea { anchors.fill: parent; onClicked: screen.controller.cancelAutoNext() }
                }
            }
        }
    }

    ErrorView {
        visible: screen.controller.hasError
        anchors.fill: parent
        message: screen.controller.errorText
        buttonText: screen.controller.texts.back
        onActivated: screen.controller.requestClose()
    }
}
