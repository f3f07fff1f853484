import QtQuick
import Tesk.Shell
import Tesk.Screens

// The games section's body: the hero of the focused category or game on the top 40 %,
// the grid of the shown level below, the two grids cross-faded. Every key goes to
// GamesBodyPanel.
FocusScope {
    id: body
    objectName: "gamesBody"
    property TvNavController nav
    property ShellScreen shell
    property var groupId

    BodyFocus { id: bodyFocus; body: body }
    GamesBodyPanel {
        id: games
        nav: body.nav
        onFocusRequested: bodyFocus.take()
        onScrollRequested: {
            if (games.gameLevel)
                gameGrid.scrollTo(games.gameScrollTarget(gameGrid.maxExtent))
            else
                categoryGrid.scrollTo(games.categoryScrollTarget(categoryGrid.maxExtent))
        }
        onGameGridReset: gameGrid.contentY = gameGrid.originY - gameGrid.topMargin
    }

    Keys.onPressed: (event) => event.accepted = games.keyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: (event) => event.accepted = games.keyReleased(event.key, event.isAutoRepeat)

    readonly property var category: games.categories[games.focusedCategory]
    readonly property var game: games.gameLevel && games.games.length > 0 ? games.games[games.focusedGame] : null

    Rectangle {
        anchors.fill: parent
        color: "#0B0D14"
    }

    // The hero: a wash of the category's accent colour, fading into the body's colour.
    Item {
        id: hero
        objectName: "gamesHero"
        width: parent.width
        height: parent.height * 0.4
        clip: true
        Rectangle {
            objectName: "gamesHeroWash"
            anchors.fill: parent
            color: body.category.accent
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.35; color: "transparent" }
                GradientStop { position: 1.0; color: "#E60B0D14" }
            }
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.height * 0.35
            gradient: Gradient {
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 1.0; color: "#0B0D14" }
            }
        }

        // Category level.
        Column {
            objectName: "gamesCategoryHero"
            visible: !games.gameLevel
            anchors.left: parent.left
            anchors.leftMargin: 40
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width * 0.6
            spacing: 8
            TeskIcon { name: body.category.icon; size: 40; color: "white" }
            Text {
                width: parent.width
                text: body.category.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 34
                font.weight: Font.Bold
            }
            Text {
                width: parent.width
                text: body.category.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Qt.rgba(1, 1, 1, 0.85)
                font.family: Theme.fontFamily
                font.pixelSize: 16
            }
            Text {
                visible: games.bodyFocused
                text: "OK — ver juegos   ← — menú"
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.6)
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }

        // Game level.
        Column {
            objectName: "gamesGameHero"
            visible: games.gameLevel && body.game !== null
            anchors.left: parent.left
            anchors.leftMargin: 40
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width * 0.6
            spacing: 6
            Row {
                spacing: 8
                TeskIcon { name: body.category.icon; size: 18; color: body.category.accent }
                Text {
                    text: body.category.title
                    textFormat: Text.PlainText
                    color: body.category.accent
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
            }
            Text {
                width: parent.width
                text: body.game ? body.game.title : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 32
                font.weight: Font.Bold
            }
            Text {
                width: parent.width
                text: body.game ? body.game.description : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Qt.rgba(1, 1, 1, 0.85)
                font.family: Theme.fontFamily
                font.pixelSize: 16
            }
            Text {
                width: parent.width
                text: body.game ? body.game.credit : ""
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.55)
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            Text {
                visible: games.bodyFocused
                text: "OK — jugar   Back — categorías"
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.6)
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }

    // The category grid: 4 columns, cards 22 : 13.
    GridView {
        id: categoryGrid
        objectName: "gamesCategoryGrid"
        anchors.top: hero.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        opacity: games.gameLevel ? 0 : 1
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: games.gameLevel ? Easing.InQuad : Easing.OutQuad } }
        model: games.categories
        topMargin: 12
        leftMargin: 32 - 7
        rightMargin: 32 - 7
        cellWidth: (width - leftMargin - rightMargin) / 4
        cellHeight: (cellWidth - 14) * 13 / 22 + 14
        boundsBehavior: Flickable.StopAtBounds
        readonly property real maxExtent: Math.max(0, contentHeight + topMargin + bottomMargin - height)
        function scrollTo(target) {
            if (!visible)
                return
            catScroll.stop()
            catScroll.to = originY - topMargin + target
            catScroll.start()
        }
        NumberAnimation { id: catScroll; target: categoryGrid; property: "contentY"; duration: 150; easing.type: Easing.OutCubic }
        delegate: Item {
            width: categoryGrid.cellWidth
            height: categoryGrid.cellHeight
            readonly property bool focusedCard: games.bodyFocused && index === games.focusedCategory
            Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 7
                anchors.rightMargin: 7
                anchors.bottomMargin: 14
                radius: 14
                color: Qt.rgba(modelData.accent.r, modelData.accent.g, modelData.accent.b, parent.focusedCard ? 0.45 : 0.22)
                border.width: parent.focusedCard ? 3 : 1
                border.color: parent.focusedCard ? "white" : Qt.rgba(1, 1, 1, 0.08)
                Column {
                    anchors.centerIn: parent
                    spacing: 6
                    TeskIcon { anchors.horizontalCenter: parent.horizontalCenter; name: modelData.icon; size: 36; color: "white" }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.title
                        textFormat: Text.PlainText
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: 18
                        font.weight: Font.Bold
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.countText
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 1, 1, 0.7)
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: games.enterCategory(index) }
            }
        }
    }

    // The game grid: 7 columns, cards 2 : 3.
    GridView {
        id: gameGrid
        objectName: "gamesGameGrid"
        anchors.top: hero.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        opacity: games.gameLevel ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: games.gameLevel ? Easing.OutQuad : Easing.InQuad } }
        model: games.games
        topMargin: 12
        leftMargin: 32 - 7
        rightMargin: 32 - 7
        cellWidth: (width - leftMargin - rightMargin) / 7
        cellHeight: (cellWidth - 14) * 3 / 2 + 14
        boundsBehavior: Flickable.StopAtBounds
        readonly property real maxExtent: Math.max(0, contentHeight + topMargin + bottomMargin - height)
        function scrollTo(target) {
            if (!visible)
                return
            gameScroll.stop()
            gameScroll.to = originY - topMargin + target
            gameScroll.start()
        }
        NumberAnimation { id: gameScroll; target: gameGrid; property: "contentY"; duration: 150; easing.type: Easing.OutCubic }
        delegate: Item {
            width: gameGrid.cellWidth
            height: gameGrid.cellHeight
            readonly property bool focusedCard: games.bodyFocused && index === games.focusedGame
            Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 7
                anchors.rightMargin: 7
                anchors.bottomMargin: 14
                radius: 12
                color: parent.focusedCard ? "#1C2233" : "#141824"
                border.width: parent.focusedCard ? 3 : 1
                border.color: parent.focusedCard ? body.category.accent : Qt.rgba(1, 1, 1, 0.08)
                TeskIcon {
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: -16
                    name: "sports_esports"
                    size: 40
                    color: Qt.rgba(1, 1, 1, 0.5)
                }
                Text {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 8
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData.title
                    textFormat: Text.PlainText
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
                TeskIcon {
                    visible: parent.parent.focusedCard
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 6
                    name: "play_arrow"
                    size: 18
                    color: body.category.accent
                }
                MouseArea { anchors.fill: parent; onClicked: games.tapGame(index) }
            }
        }
    }
}
