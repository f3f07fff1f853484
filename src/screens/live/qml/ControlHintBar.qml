import QtQuick
import Tesk.Shell
import Tesk.Screens

// The one-line key hint under the live channel list.
Rectangle {
    property alias text: label.text
    height: 32
    color: "#0E1018"
    Text {
        id: label
        objectName: "liveHint"
        anchors.centerIn: parent
        width: parent.width - 24
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.55)
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
}
