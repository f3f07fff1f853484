import QtQuick
import Tesk.Shell
import Tesk.Settings

// The categories of the settings: a header, one entry per category and the key hint.
Item {
    id: rail
    objectName: "settingsRail"
    property SettingsBodyPanel panel
    property color accent: "#1E88E5"
    readonly property bool focused: panel && panel.railHasFocus

    Column {
        id: header
        x: 24
        y: 28
        spacing: 4
        Text {
            textFormat: Text.PlainText
            objectName: "settingsRailTitle"
            text: rail.panel ? rail.panel.texts.railTitle : ""
            color: rail.focused ? rail.accent : "white"
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.weight: Font.Bold
            font.letterSpacing: 1.5
        }
        Text {
            textFormat: Text.PlainText
            text: rail.panel ? rail.panel.texts.railSubtitle : ""
            color: Qt.rgba(1, 1, 1, 0.4)
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.letterSpacing: 1.2
        }
    }

    Column {
        anchors.top: header.bottom
        anchors.topMargin: 20
        x: 12
        width: parent.width - 24
        spacing: 6
        Repeater {
            model: rail.panel ? rail.panel.categories : []
            delegate: Rectangle {
                id: entry
                required property int index
                required property var modelData
                readonly property bool selected: rail.panel && rail.panel.categoryIndex === index
                objectName: "settingsCategory" + index
                width: parent.width
                height: 56
                radius: 10
                color: selected ? Qt.rgba(0.118, 0.533, 0.898, rail.focused ? 0.22 : 0.1) : "transparent"
                border.width: selected && rail.focused ? 2 : 0
                border.color: rail.accent

                Rectangle {
                    visible: entry.selected
                    width: 4
                    height: parent.height - 16
                    radius: 2
                    x: 0
                    anchors.verticalCenter: parent.verticalCenter
                    color: rail.accent
                }
                TeskIcon {
                    id: entryIcon
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: entry.modelData.icon
                    size: 22
                    color: entry.selected ? rail.accent : Qt.rgba(1, 1, 1, 0.6)
                }
                Text {
                    textFormat: Text.PlainText
                    x: 52
                    width: parent.width - x - 24
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.modelData.title
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: entry.selected ? "white" : Qt.rgba(1, 1, 1, 0.7)
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.bold: entry.selected
                }
                Rectangle {
                    visible: entry.selected && !rail.focused
                    width: 6
                    height: 6
                    radius: 3
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    color: rail.accent
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: rail.panel.tapCategory(entry.index)
                }
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        x: 24
        text: rail.panel ? rail.panel.texts.railHint : ""
        color: Qt.rgba(1, 1, 1, 0.35)
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
}
