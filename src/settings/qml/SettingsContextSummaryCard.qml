import QtQuick
import Tesk.Shell

// A summary card: its title line, then label and value rows with thin dividers.
Rectangle {
    id: card
    property var summary: ({})
    readonly property color accent: summary.accent !== undefined ? summary.accent : "#1E88E5"

    height: content.height + 28
    radius: 12
    color: Qt.rgba(accent.r, accent.g, accent.b, 0.07)
    border.width: 1
    border.color: Qt.rgba(accent.r, accent.g, accent.b, 0.3)

    Column {
        id: content
        x: 16
        y: 14
        width: parent.width - 32
        spacing: 8
        Row {
            spacing: 10
            TeskIcon { name: card.summary.icon || ""; size: 20; color: card.accent }
            Text {
                textFormat: Text.PlainText
                objectName: "settingsSummaryTitle"
                text: card.summary.title || ""
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.weight: Font.Bold
            }
        }
        Repeater {
            model: card.summary.rows || []
            delegate: Column {
                required property int index
                required property var modelData
                width: content.width
                spacing: 6
                Rectangle {
                    visible: index > 0
                    width: parent.width
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.06)
                }
                Item {
                    width: parent.width
                    height: label.implicitHeight
                    Text {
                        id: label
                        textFormat: Text.PlainText
                        text: modelData.label
                        color: Qt.rgba(1, 1, 1, 0.55)
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "settingsSummaryValue" + index
                        anchors.right: parent.right
                        width: parent.width - label.implicitWidth - 16
                        horizontalAlignment: Text.AlignRight
                        elide: Text.ElideRight
                        text: modelData.value
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }
}
