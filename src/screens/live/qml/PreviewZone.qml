import QtQuick
import Tesk.Shell
import Tesk.Screens
import Tesk.Player

// The preview of the selected channel: the shared live player's picture with the
// channel's logo and name along its bottom edge; framed while the body has the keys.
Item {
    id: zone
    objectName: "livePreviewZone"
    property LiveTvBodyPanel panel

    LivePreviewPlayerHero {
        id: hero
        anchors.fill: parent
        player: zone.panel.player
        onTapped: zone.panel.tapPreview()
        // The screen's own bar below names the selected channel; the panel's player
        // bar (the playing channel) would sit under it.
        Component.onCompleted: {
            for (let i = 0; i < hero.children.length; ++i) {
                if (hero.children[i].objectName === "heroInfoBar")
                    hero.children[i].visible = false
            }
        }
    }
    Rectangle {
        objectName: "livePreviewOverlay"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 48
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.85) }
        }
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            ChannelLogo {
                visible: zone.panel.selectedLogo !== ""
                url: zone.panel.selectedLogo
                size: 32
            }
            Text {
                objectName: "livePreviewName"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, zone.width * 0.55)
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                text: zone.panel.selectedName
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            visible: zone.panel.bodyLayer
            textFormat: Text.PlainText
            text: zone.panel.texts.fullscreen
            color: Qt.rgba(1, 1, 1, 0.7)
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }
    Rectangle {
        anchors.fill: parent
        visible: zone.panel.bodyLayer
        color: "transparent"
        border.width: 2
        border.color: "#1E88E5"
    }
}
