import QtQuick
import Tesk.Shell
import Tesk.Settings

// The selected category: its header, its summary card (or a thin progress bar while
// the lists load), its option cards and the key hint.
Item {
    id: detail
    objectName: "settingsDetail"
    property SettingsBodyPanel panel
    readonly property bool optionsFocused: panel && !panel.railHasFocus
    readonly property var header: panel ? panel.category : ({})

    // After the next frame, bring the focused card to the middle of the list.
    function scrollToFocused() {
        Qt.callLater(() => {
            if (!detail.optionsFocused)
                return
            const row = rows.itemAt(detail.panel.optionIndex)
            if (!row)
                return
            const maxY = Math.max(0, flick.contentHeight - flick.height)
            scroll.to = Math.min(maxY, Math.max(0, row.y + row.height / 2 - flick.height / 2))
            scroll.restart()
        })
    }

    // The category header.
    Row {
        id: headerRow
        x: 32
        y: 28
        spacing: 14
        Rectangle {
            width: 48
            height: 48
            radius: 12
            color: Qt.rgba(0.118, 0.533, 0.898, 0.12)
            border.width: 1
            border.color: Qt.rgba(0.118, 0.533, 0.898, 0.45)
            TeskIcon { anchors.centerIn: parent; name: detail.header.icon || ""; size: 26; color: "#1E88E5" }
        }
        Column {
            width: detail.width - 32 - 48 - 14 - 220
            spacing: 4
            Text {
                textFormat: Text.PlainText
                objectName: "settingsCategoryTitle"
                text: detail.header.title || ""
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 24
                font.weight: Font.Bold
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: detail.header.subtitle || ""
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Qt.rgba(1, 1, 1, 0.55)
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
        }
    }

    Flickable {
        id: flick
        anchors.top: headerRow.bottom
        anchors.topMargin: 20
        anchors.bottom: hint.top
        anchors.bottomMargin: 12
        x: 32
        width: parent.width - 64
        clip: true
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: flick.width
            spacing: 10

            // Thin progress bar while the lists load.
            Rectangle {
                objectName: "settingsSummaryProgress"
                visible: detail.panel && detail.panel.summaryLoading
                width: parent.width
                height: 3
                radius: 1.5
                color: Qt.rgba(1, 1, 1, 0.08)
                clip: true
                Rectangle {
                    id: runner
                    width: parent.width / 3
                    height: parent.height
                    radius: 1.5
                    color: "#1E88E5"
                    NumberAnimation on x {
                        from: -runner.width; to: column.width; duration: 1100; loops: Animation.Infinite
                        running: runner.parent.visible
                    }
                }
            }
            SettingsContextSummaryCard {
                objectName: "settingsSummary"
                visible: detail.panel && detail.panel.summaryKind !== "" && !detail.panel.summaryLoading
                width: parent.width
                summary: detail.panel ? detail.panel.summary : ({})
            }

            Text {
                textFormat: Text.PlainText
                visible: rows.count === 0
                width: parent.width
                topPadding: 40
                horizontalAlignment: Text.AlignHCenter
                text: detail.panel ? detail.panel.texts.noCards : ""
                color: Qt.rgba(1, 1, 1, 0.45)
                font.family: Theme.fontFamily
                font.pixelSize: 15
            }
            Repeater {
                id: rows
                model: detail.panel ? detail.panel.cards : []
                delegate: SettingsOptionRow {
                    required property int index
                    required property var modelData
                    objectName: "settingsOption" + index
                    width: column.width
                    card: modelData
                    focused: detail.optionsFocused && detail.panel.optionIndex === index
                    onTapped: detail.panel.tapCard(index)
                }
            }
        }
        NumberAnimation { id: scroll; target: flick; property: "contentY"; duration: 120; easing.type: Easing.OutCubic }
    }

    Text {
        id: hint
        textFormat: Text.PlainText
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        x: 32
        text: detail.panel ? detail.panel.texts.detailHint : ""
        color: Qt.rgba(1, 1, 1, 0.35)
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
}
