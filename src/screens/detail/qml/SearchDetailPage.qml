import QtQuick
import Tesk.Shell
import Tesk.Player
import Tesk.Screens

// The detail page of one title: backdrop, text column, seasons, actions and hint.
// Every key goes to the controller (SearchDetailPanel).
FocusScope {
    id: page
    objectName: "detailPage"
    property SearchDetailPanel controller

    focus: true
    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false
    Connections {
        target: page.controller
        function onFocusRequested() { page.forceActiveFocus() }
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: "#1B2133" }
            GradientStop { position: 1; color: "#07080D" }
        }
    }
    TeskHero {
        objectName: "detailBackdrop"
        anchors.fill: parent
        visible: url !== ""
        url: page.controller ? page.controller.backdrop : ""
    }
    // Keeps the text column readable over any picture.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0.02, 0.03, 0.05, 0.94) }
            GradientStop { position: 0.55; color: Qt.rgba(0.02, 0.03, 0.05, 0.7) }
            GradientStop { position: 1; color: Qt.rgba(0.02, 0.03, 0.05, 0.15) }
        }
    }

    Column {
        id: column
        x: 64
        width: Math.min(parent.width * 0.58, 760)
        anchors.verticalCenter: parent.verticalCenter
        spacing: 18

        BusyRing {
            objectName: "detailSpinner"
            visible: page.controller && page.controller.loading
            size: 32
        }
        Text {
            objectName: "detailTitle"
            visible: page.controller && !page.controller.loading
            width: parent.width
            textFormat: Text.PlainText
            text: page.controller ? page.controller.title : ""
            color: "white"
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 40
            font.weight: Font.Bold
        }
        Row {
            visible: page.controller && !page.controller.loading && page.controller.facts.length > 0
            spacing: 18
            Repeater {
                model: page.controller ? page.controller.facts : []
                delegate: Text {
                    required property string modelData
                    textFormat: Text.PlainText
                    text: modelData
                    color: modelData.startsWith("★") ? "#FFC107" : Qt.rgba(1, 1, 1, 0.8)
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
            }
        }
        Row {
            visible: page.controller && !page.controller.loading && page.controller.genres.length > 0
            spacing: 8
            Repeater {
                model: page.controller ? page.controller.genres : []
                delegate: Rectangle {
                    required property string modelData
                    width: genre.implicitWidth + 20
                    height: 26
                    radius: 13
                    color: Qt.rgba(1, 1, 1, 0.1)
                    Text {
                        id: genre
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: modelData
                        color: Qt.rgba(1, 1, 1, 0.85)
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                }
            }
        }
        Text {
            objectName: "detailOverview"
            visible: page.controller && page.controller.overview !== ""
            width: parent.width
            textFormat: Text.PlainText
            text: page.controller ? page.controller.overview : ""
            color: Qt.rgba(1, 1, 1, 0.78)
            wrapMode: Text.Wrap
            maximumLineCount: 5
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 15
            lineHeightMode: Text.FixedHeight
            lineHeight: 22
        }

        // Seasons of a series opened without a way to the Series section.
        Column {
            visible: page.controller && page.controller.seasonsShown
            spacing: 8
            Text {
                textFormat: Text.PlainText
                text: page.controller ? page.controller.texts.seasons : ""
                color: Qt.rgba(1, 1, 1, 0.6)
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Row {
                spacing: 8
                Repeater {
                    model: page.controller ? page.controller.seasonLabels : []
                    delegate: Rectangle {
                        required property int index
                        required property string modelData
                        readonly property bool lit: page.controller && page.controller.selectedSeasonIndex === index
                        width: season.implicitWidth + 24
                        height: 32
                        radius: 8
                        color: lit ? "#4F8EF7" : Qt.rgba(1, 1, 1, 0.08)
                        Text {
                            id: season
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: modelData
                            color: "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            font.weight: parent.lit ? Font.Bold : Font.Normal
                        }
                        MouseArea { anchors.fill: parent; onClicked: page.controller.selectSeason(index) }
                    }
                }
            }
        }

        // The actions, then "Atrás".
        Row {
            spacing: 16
            width: Math.min(page.width - 128, 1100)
            Flickable {
                id: actionScroll
                width: Math.min(actionRow.width, parent.width - backButton.width - 16)
                height: 48
                contentWidth: actionRow.width
                clip: true
                interactive: false
                Row {
                    id: actionRow
                    objectName: "detailActions"
                    y: 2
                    spacing: 10
                    Repeater {
                        id: chips
                        model: page.controller ? page.controller.actions : []
                        delegate: DetailActionChip {
                            required property int index
                            required property var modelData
                            label: modelData.label
                            icon: modelData.icon
                            focused: page.controller && page.controller.focusedAction === index
                            onFocusedChanged: if (focused) actionScroll.reveal(x, width)
                            onTapped: page.controller.tapAction(index)
                        }
                    }
                }
                function reveal(left, size) {
                    if (left < contentX)
                        contentX = left
                    else if (left + size > contentX + width)
                        contentX = left + size - width
                }
            }
            Rectangle {
                id: backButton
                objectName: "detailBack"
                width: backRow.implicitWidth + 28
                height: 44
                y: 2
                radius: 22
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.4)
                Row {
                    id: backRow
                    anchors.centerIn: parent
                    spacing: 6
                    TeskIcon { anchors.verticalCenter: parent.verticalCenter; name: "arrow_back"; size: 18; color: "white" }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: page.controller ? page.controller.texts.back : ""
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: page.controller.close() }
            }
        }
    }

    Text {
        objectName: "detailHint"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        x: 64
        textFormat: Text.PlainText
        text: page.controller ? page.controller.hint : ""
        color: Qt.rgba(1, 1, 1, 0.45)
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
}
