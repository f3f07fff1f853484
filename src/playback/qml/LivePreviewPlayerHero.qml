import QtQuick
import Tesk.Shell
import Tesk.Player

// The live preview panel: the current channel's picture (covering the panel), its
// title and group, the LIVE badge and an "OK" chip; only a placeholder while the
// channel is shown full screen.
Rectangle {
    id: hero
    property LiveChannelPlayer player
    signal tapped()

    color: "black"
    clip: true

    readonly property bool fullscreen: player && player.isFullscreen

    LiveVideoArea {
        objectName: "previewVideo"
        anchors.fill: parent
        player: hero.player
        pictureMode: MpvVideoItem.Fill
        active: !hero.fullscreen && hero.player && hero.player.hasCurrent
        visible: active
    }
    MouseArea { anchors.fill: parent; onClicked: hero.tapped() }

    component Placeholder: Column {
        property string icon
        property string text
        anchors.centerIn: parent
        spacing: 8
        TeskIcon { anchors.horizontalCenter: parent.horizontalCenter; name: parent.icon; size: 34; color: Qt.rgba(1, 1, 1, 0.35) }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.text; color: Qt.rgba(1, 1, 1, 0.7)
            horizontalAlignment: Text.AlignHCenter
            font.family: Theme.fontFamily; font.pixelSize: 13
        }
    }

    Placeholder {
        objectName: "fullscreenPlaceholder"
        visible: hero.fullscreen
        icon: "fullscreen"
        text: hero.player ? hero.player.previewTexts.fullscreen : ""
    }
    Placeholder {
        visible: !hero.fullscreen && hero.player && !hero.player.hasCurrent
        icon: "live_tv"
        text: hero.player ? hero.player.previewTexts.select : ""
    }
    BusyRing {
        anchors.centerIn: parent
        size: 30
        visible: !hero.fullscreen && hero.player && hero.player.loading
    }
    Placeholder {
        visible: !hero.fullscreen && hero.player && hero.player.error !== ""
        icon: "error"
        text: hero.player ? hero.player.error : ""
    }
    Placeholder {
        visible: !hero.fullscreen && hero.player && hero.player.recoveryMessage !== ""
        icon: "signal_cellular_alt"
        text: hero.player ? hero.player.recoveryMessage : ""
    }

    Item {
        objectName: "heroInfoBar"
        visible: !hero.fullscreen
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 72
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.8) }
            }
        }
        PlayerLiveBadge {
            id: badge
            x: 16
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            anchors.left: badge.right
            anchors.leftMargin: 12
            anchors.right: chip.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            Text {
                textFormat: Text.PlainText
                width: parent.width; elide: Text.ElideRight; maximumLineCount: 1
                text: hero.player ? hero.player.currentTitle : ""; color: "white"
                font.family: Theme.fontFamily; font.pixelSize: 16; font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width; elide: Text.ElideRight; maximumLineCount: 1
                visible: text !== ""
                text: hero.player ? hero.player.currentGroup : ""; color: Qt.rgba(1, 1, 1, 0.62)
                font.family: Theme.fontFamily; font.pixelSize: 12
            }
        }
        Rectangle {
            id: chip
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: chipRow.implicitWidth + 20
            height: 30
            radius: 15
            color: Qt.rgba(1, 1, 1, 0.14)
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 6
                TeskIcon { name: "fullscreen"; size: 16; color: "white" }
                Text { textFormat: Text.PlainText; text: "OK"; color: "white"; font.family: Theme.fontFamily; font.pixelSize: 13; font.weight: Font.Bold }
            }
            MouseArea { anchors.fill: parent; onClicked: hero.tapped() }
        }
    }
}
