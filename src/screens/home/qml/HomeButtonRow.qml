import QtQuick
import Tesk.Shell
import Tesk.Screens

// The slide's buttons side by side; the focused one is highlighted while the body has
// the keys. A tap runs a button.
Row {
    id: row
    property HomeBillboardPanel home
    spacing: 12
    Repeater {
        model: row.home ? row.home.buttons : []
        delegate: Rectangle {
            id: button
            required property string modelData
            required property int index
            readonly property bool focusedNow: row.home.focusedButton === index && row.home.bodyFocused
            width: label.implicitWidth + 36
            height: 42
            radius: 8
            color: focusedNow ? "white" : Qt.rgba(1, 1, 1, 0.14)
            border.width: focusedNow ? 2 : 1
            border.color: focusedNow ? "#4F8EF7" : Qt.rgba(1, 1, 1, 0.25)
            Text {
                id: label
                anchors.centerIn: parent
                text: button.modelData
                textFormat: Text.PlainText
                color: button.focusedNow ? "#0A0C12" : "white"
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            MouseArea {
                anchors.fill: parent
                onClicked: row.home.tapButton(button.index)
            }
        }
    }
}
