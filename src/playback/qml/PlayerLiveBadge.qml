import QtQuick
import Tesk.Shell

// The red LIVE badge of the live header and the preview's information bar.
Rectangle {
    radius: 4
    color: "#E53935"
    width: liveRow.implicitWidth + 14
    height: 22
    Row {
        id: liveRow
        anchors.centerIn: parent
        spacing: 5
        Rectangle { width: 6; height: 6; radius: 3; color: "white"; anchors.verticalCenter: parent.verticalCenter }
        Text {
            textFormat: Text.PlainText
            text: "LIVE"; color: "white"; font.family: Theme.fontFamily
            font.pixelSize: 11; font.weight: Font.ExtraBold
        }
    }
}
