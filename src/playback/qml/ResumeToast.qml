import QtQuick
import Tesk.Shell

// "Continuando desde …" at the top centre; fades out when `shown` turns false.
Rectangle {
    property string text
    property bool shown: true

    anchors.horizontalCenter: parent.horizontalCenter
    y: 32
    width: toastText.implicitWidth + 36
    height: toastText.implicitHeight + 20
    radius: 10
    color: "#CC0A0C12"
    border.color: Qt.rgba(0.31, 0.557, 0.969, 0.35)
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 400 } }
    Text {
        id: toastText
        textFormat: Text.PlainText
        objectName: "resumeToastText"
        anchors.centerIn: parent
        text: parent.text
        color: "white"
        font.family: Theme.fontFamily
        font.pixelSize: 16
    }
}
