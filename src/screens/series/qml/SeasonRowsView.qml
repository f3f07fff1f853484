import QtQuick
import Tesk.Shell
import Tesk.Player
import Tesk.Screens

// The seasons level's lower part: every season of the series from top to bottom, a
// header and a row of episode cards each, both lists lazy. SeasonRows says where the
// focus stands; this draws it and scrolls it into sight. Taps report to the screen.
Item {
    id: view
    property SeasonRows rows
    signal episodeTapped(int seasonNumber, int episodePosition)

    function scrollToFocused() {
        if (!view.rows)
            return
        const maxList = Math.max(0, seasons.contentHeight + seasons.topMargin + seasons.bottomMargin - seasons.height)
        listScroll.stop()
        listScroll.to = seasons.originY - seasons.topMargin + view.rows.seasonScrollTarget(view.rows.focusedSeason, seasons.height, maxList)
        listScroll.start()
        const block = seasons.itemAtIndex(view.rows.focusedSeason)
        if (block)
            block.scrollRow()
    }
    Connections {
        target: view.rows
        function onScrollRequested() { Qt.callLater(view.scrollToFocused) }
    }

    Rectangle {
        width: parent.width
        height: 22
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#000B0D14" }
            GradientStop { position: 1.0; color: "#0B0D14" }
        }
    }
    ListView {
        id: seasons
        objectName: "seasonList"
        anchors.fill: parent
        anchors.topMargin: 22
        clip: true
        topMargin: 4
        bottomMargin: 24
        boundsBehavior: Flickable.StopAtBounds
        model: view.rows
        NumberAnimation { id: listScroll; target: seasons; property: "contentY"; duration: 180; easing.type: Easing.OutCubic }
        delegate: Column {
            id: block
            width: seasons.width
            readonly property int seasonIndex: index
            readonly property int seasonNumber: model.number
            readonly property var episodeModel: model.episodes
            function scrollRow() {
                const maxRow = Math.max(0, row.contentWidth + row.leftMargin + row.rightMargin - row.width)
                rowScroll.stop()
                rowScroll.to = row.originX - row.leftMargin + view.rows.episodeScrollTarget(view.rows.focusedEpisode, row.width, maxRow)
                rowScroll.start()
            }
            Item {
                width: parent.width
                height: 34
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 24
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.title
                    textFormat: Text.PlainText
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "seasonCount"
                    anchors.right: parent.right
                    anchors.rightMargin: 24
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.countText
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.55)
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
            ListView {
                id: row
                width: parent.width
                height: 150
                orientation: ListView.Horizontal
                clip: true
                leftMargin: 24
                rightMargin: 24
                topMargin: 4
                bottomMargin: 4
                boundsBehavior: Flickable.StopAtBounds
                // Held Right brings a new card every repeat: the card leaving the row
                // takes the new episode instead of being destroyed and built again.
                reuseItems: true
                model: block.episodeModel
                NumberAnimation { id: rowScroll; target: row; property: "contentX"; duration: 150; easing.type: Easing.OutCubic }
                delegate: Item {
                    width: 206
                    height: 142
                    ListView.onReused: stillPoster.reused()
                    readonly property bool focusedCard: view.rows.active && block.seasonIndex === view.rows.focusedSeason
                                                        && index === view.rows.focusedEpisode
                    Rectangle {
                        objectName: focusedCard ? "focusedEpisode" : "episodeCard"
                        width: 196
                        height: 142
                        radius: 10
                        clip: true
                        color: "#141824"
                        border.width: focusedCard ? 2 : 1
                        border.color: focusedCard ? Theme.primary : Qt.rgba(1, 1, 1, 0.08)
                        Behavior on border.width { NumberAnimation { duration: 120 } }
                        Item {
                            id: still
                            width: parent.width
                            height: 110
                            Rectangle { anchors.fill: parent; color: "#1A1D29" }
                            Text {
                                visible: model.image === ""
                                anchors.centerIn: parent
                                text: model.number
                                textFormat: Text.PlainText
                                color: Qt.rgba(1, 1, 1, 0.4)
                                font.family: Theme.fontFamily
                                font.pixelSize: 26
                                font.weight: Font.Bold
                            }
                            TeskPoster {
                                id: stillPoster
                                visible: model.image !== ""
                                anchors.fill: parent
                                url: model.image
                            }
                            Rectangle {
                                x: 6; y: 6
                                width: badge.implicitWidth + 10
                                height: badge.implicitHeight + 4
                                radius: 4
                                color: Qt.rgba(0, 0, 0, 0.65)
                                Text {
                                    id: badge
                                    anchors.centerIn: parent
                                    text: model.number
                                    textFormat: Text.PlainText
                                    color: "white"
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 11
                                    font.weight: Font.Bold
                                }
                            }
                            WatchProgressOverlay {
                                anchors.fill: parent
                                entryId: model.historyId
                                barHeight: 3
                            }
                            Rectangle {
                                visible: focusedCard
                                anchors.centerIn: parent
                                width: 36; height: 36; radius: 18
                                color: Qt.rgba(0, 0, 0, 0.6)
                                TeskIcon { anchors.centerIn: parent; name: "play_arrow"; size: 22; color: "white" }
                            }
                        }
                        Text {
                            anchors.top: still.bottom
                            anchors.left: parent.left
                            anchors.right: parent.right
                            height: 32
                            leftPadding: 8
                            rightPadding: 8
                            verticalAlignment: Text.AlignVCenter
                            text: model.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: focusedCard ? "white" : Qt.rgba(1, 1, 1, 0.8)
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                        MouseArea { anchors.fill: parent; onClicked: view.episodeTapped(block.seasonNumber, index) }
                    }
                }
            }
        }
    }
}
