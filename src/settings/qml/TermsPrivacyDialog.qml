import QtQuick
import Tesk.Shell
import Tesk.Settings

// The terms and privacy dialog: a fixed panel with the header, the text scrolled by the
// controller's offset and the closing label. A tap on the barrier closes it.
FocusScope {
    id: dialog
    objectName: "termsPrivacyDialog"
    property TermsPrivacyDialogController controller

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    MouseArea {
        anchors.fill: parent
        onClicked: if (dialog.controller) dialog.controller.dismiss()
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.75)
    }

    Rectangle {
        id: panel
        anchors.centerIn: parent
        width: Math.min(760, dialog.width - 64)
        height: Math.min(560, dialog.height - 64)
        radius: 16
        color: "#13151F"
        border.color: Qt.rgba(1, 1, 1, 0.08)
        MouseArea { anchors.fill: parent }

        Row {
            id: header
            x: 24
            y: 20
            spacing: 12
            TeskIcon { anchors.verticalCenter: parent.verticalCenter; name: "gavel"; size: 26; color: "#1E88E5" }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: "Términos y Privacidad"
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.Bold
            }
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: header.verticalCenter
            textFormat: Text.PlainText
            text: "Aceptados al usar la app"
            color: Qt.rgba(1, 1, 1, 0.45)
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Rectangle {
            id: topDivider
            anchors.top: header.bottom
            anchors.topMargin: 16
            width: parent.width
            height: 1
            color: Qt.rgba(1, 1, 1, 0.08)
        }
        Flickable {
            id: flick
            anchors.top: topDivider.bottom
            anchors.bottom: bottomDivider.top
            x: 24
            width: parent.width - 48
            clip: true
            interactive: false
            contentHeight: body.implicitHeight + 32
            onContentHeightChanged: if (dialog.controller) dialog.controller.maxOffset = Math.max(0, contentHeight - height)
            onHeightChanged: if (dialog.controller) dialog.controller.maxOffset = Math.max(0, contentHeight - height)
            Text {
                id: body
                objectName: "termsText"
                y: 16
                width: flick.width
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                text: dialog.controller ? dialog.controller.text : ""
                color: Qt.rgba(1, 1, 1, 0.85)
                font.family: Theme.fontFamily
                font.pixelSize: 15
                lineHeightMode: Text.FixedHeight
                lineHeight: 22
            }
            NumberAnimation { id: scroll; target: flick; property: "contentY"; duration: 150; easing.type: Easing.OutCubic }
        }
        Connections {
            target: dialog.controller
            function onOffsetChanged() {
                scroll.to = dialog.controller.offset
                scroll.restart()
            }
        }
        Rectangle {
            id: bottomDivider
            anchors.bottom: closeBox.top
            anchors.bottomMargin: 16
            width: parent.width
            height: 1
            color: Qt.rgba(1, 1, 1, 0.08)
        }
        Rectangle {
            id: closeBox
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            anchors.horizontalCenter: parent.horizontalCenter
            width: closeText.implicitWidth + 40
            height: 40
            radius: 8
            color: Qt.rgba(0.118, 0.533, 0.898, 0.2)
            border.width: 1
            border.color: "#1E88E5"
            Text {
                id: closeText
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: "Cerrar  (OK / Atrás)"
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
        }
    }
}
