import QtQuick
import Tesk.Shell

// The keyboard panel: title, input line, keys, hint and status.
Rectangle {
    id: modal
    property OnScreenKeyboardController controller
    property string title
    property string placeholder
    property string hint
    property bool busy: false
    property string status
    property string iconName: "search"
    // A secret being typed (a password): the input line shows one bullet per character.
    property bool masked: false
    width: 760
    height: body.implicitHeight + 48
    radius: 16
    color: "#13151F"

    Column {
        id: body
        x: 24
        y: 24
        width: parent.width - 48
        spacing: 14
        Text {
            textFormat: Text.PlainText
            visible: modal.title !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: modal.title
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.bold: true
        }
        Rectangle {
            width: parent.width
            height: 44
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.06)
            Row {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                TeskIcon { name: modal.iconName; size: 18; color: Qt.rgba(1, 1, 1, 0.6) }
                Text {
                    textFormat: Text.PlainText
                    objectName: "keyboardText"
                    width: body.width - 80
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: modal.controller.text === "" ? modal.placeholder
                          : modal.masked ? "\u2022".repeat(modal.controller.text.length) : modal.controller.text
                    color: modal.controller.text === "" ? Qt.rgba(1, 1, 1, 0.4) : "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                }
            }
            TeskFirestickBlinkingCursor {
                visible: !modal.busy && modal.controller.text !== ""
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        TeskFirestickKeyboardGrid {
            anchors.horizontalCenter: parent.horizontalCenter
            controller: modal.controller
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: modal.hint
            color: Qt.rgba(1, 1, 1, 0.4)
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        Text {
            textFormat: Text.PlainText
            visible: modal.status !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: modal.status
            color: Qt.rgba(1, 1, 1, 0.7)
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }
}
