import QtQuick
import Tesk.Shell

// A failure filling the screen: the message and a "Volver" button.
Rectangle {
    id: errorView
    objectName: "errorView"
    property string message
    property string buttonText
    signal activated()
    color: "#0A0C12"
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 640)
        spacing: 16
        TeskIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "error"; size: 48; color: "#E53935" }
        Text {
            textFormat: Text.PlainText
            objectName: "errorMessage"
            width: parent.width
            text: errorView.message; color: "white"
            wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter
            font.family: Theme.fontFamily; font.pixelSize: 16
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 140; height: 42; radius: 8; color: "#4F8EF7"
            Text {
                textFormat: Text.PlainText
                objectName: "errorButton"
                anchors.centerIn: parent; text: errorView.buttonText; color: "white"
                font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.DemiBold
            }
            MouseArea { anchors.fill: parent; onClicked: errorView.activated() }
        }
    }
}
