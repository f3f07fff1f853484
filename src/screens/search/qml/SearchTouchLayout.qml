import QtQuick
import Tesk.Shell
import Tesk.Screens

// The touch layout: a text field, then the results as a list (a section header, then
// one row per entry: thumbnail, name, group, chevron). A tap opens the entry.
Item {
    id: touch
    property SearchBodyPanel panel
    // Room left at the field's right for the shell's clock and status pills.
    property real rightGap: 144

    Rectangle {
        id: fieldBox
        objectName: "searchFieldBox"
        x: 24
        y: 20
        width: parent.width - 24 - touch.rightGap
        height: 52
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.07)
        border.color: field.activeFocus ? "#4F8EF7" : Qt.rgba(1, 1, 1, 0.15)
        TeskIcon {
            id: fieldIcon
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
            size: 22
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        TextInput {
            id: field
            objectName: "searchField"
            anchors.left: fieldIcon.right
            anchors.leftMargin: 10
            anchors.right: clearButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            focus: true
            text: touch.panel ? touch.panel.query : ""
            color: "white"
            clip: true
            font.family: Theme.fontFamily
            font.pixelSize: 17
            inputMethodHints: Qt.ImhNoPredictiveText
            onTextEdited: if (touch.panel) touch.panel.setTouchText(text)
            Text {
                textFormat: Text.PlainText
                visible: field.text === ""
                text: touch.panel ? touch.panel.keyboardTexts.placeholder : ""
                color: Qt.rgba(1, 1, 1, 0.35)
                font: field.font
            }
        }
        Item {
            id: clearButton
            width: 40
            height: parent.height
            anchors.right: parent.right
            visible: touch.panel && touch.panel.query.trim() !== ""
            TeskIcon { anchors.centerIn: parent; name: "close"; size: 20; color: Qt.rgba(1, 1, 1, 0.7) }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    field.text = ""
                    touch.panel.setTouchText("")
                    field.forceActiveFocus()
                }
            }
        }
    }
    Component.onCompleted: field.forceActiveFocus()

    Text {
        objectName: "searchTouchMessage"
        visible: text !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        y: fieldBox.y + fieldBox.height + 48
        textFormat: Text.PlainText
        text: touch.panel ? touch.panel.touchMessage : ""
        color: Qt.rgba(1, 1, 1, 0.6)
        font.family: Theme.fontFamily
        font.pixelSize: 15
    }

    ListView {
        id: sectionList
        objectName: "searchTouchList"
        anchors.top: fieldBox.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        visible: touch.panel && touch.panel.touchMessage === ""
        model: touch.panel ? touch.panel.sections : null
        delegate: Column {
            id: sectionBlock
            required property int index
            required property string title
            required property string icon
            required property int count
            required property var items
            width: sectionList.width
            Row {
                x: 24
                height: 40
                spacing: 8
                TeskIcon { anchors.verticalCenter: parent.verticalCenter; name: sectionBlock.icon; size: 18; color: "#4F8EF7" }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: sectionBlock.title + "  ·  " + sectionBlock.count
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
            }
            Repeater {
                model: sectionBlock.items
                delegate: Item {
                    id: row
                    required property int index
                    required property string name
                    required property string group
                    required property string thumbnail
                    width: sectionList.width
                    height: 74
                    Rectangle {
                        x: 24
                        width: 44
                        height: 62
                        anchors.verticalCenter: parent.verticalCenter
                        radius: 6
                        color: "#1A1D29"
                        clip: true
                        Image {
                            id: thumb
                            anchors.fill: parent
                            source: row.thumbnail
                            sourceSize: Qt.size(88, 124)
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            cache: false
                        }
                        TeskIcon {
                            anchors.centerIn: parent
                            visible: thumb.status !== Image.Ready
                            name: "movie"
                            size: 20
                            color: Qt.rgba(1, 1, 1, 0.3)
                        }
                    }
                    Column {
                        x: 84
                        width: parent.width - 84 - 56
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            text: row.name
                            color: "white"
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                        }
                        Text {
                            width: parent.width
                            visible: row.group !== ""
                            textFormat: Text.PlainText
                            text: row.group
                            color: Qt.rgba(1, 1, 1, 0.5)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                    }
                    TeskIcon {
                        anchors.right: parent.right
                        anchors.rightMargin: 24
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron_right"
                        size: 22
                        color: Qt.rgba(1, 1, 1, 0.4)
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: touch.panel.tapResult(sectionBlock.index, row.index)
                    }
                }
            }
        }
    }
}
