import QtQuick
import Tesk.Shell
import Tesk.Metadata
import Tesk.Screens

// The films section's body: the focused film's hero on 42 % of the height and the
// poster grid on the rest, or the loading, error and empty views. Every key goes to
// MoviesBodyPanel; the grid animates to the controller's scroll targets.
FocusScope {
    id: body
    objectName: "moviesBody"
    property TvNavController nav
    property ShellScreen shell
    property var groupId

    BodyFocus { id: bodyFocus; body: body }
    MoviesBodyPanel {
        id: movies
        nav: body.nav
        groupKey: body.groupId === undefined ? null : body.groupId
        onFocusRequested: if (movies.bodyFocused) bodyFocus.take()
        onScrollRequested: grid.scrollToFocused()
        onJumpToTop: grid.contentY = grid.originY - grid.topMargin
    }
    Component.onCompleted: Qt.callLater(() => movies.start())

    Keys.onPressed: (event) => event.accepted = movies.keyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: (event) => event.accepted = movies.keyReleased(event.key, event.isAutoRepeat)

    Rectangle {
        anchors.fill: parent
        color: "#0B0D14"
    }

    VodStateViews {
        anchors.fill: parent
        view: movies.view
        loadingText: "Cargando películas…"
        errorText: movies.errorText
        emptyText: movies.emptyText
        emptyIcon: "movie"
        active: movies.bodyFocused
        onRetry: movies.retry()
    }

    TmdbHeroView {
        id: hero
        objectName: "moviesHero"
        visible: movies.view === "movies"
        width: parent.width
        height: parent.height * 0.42
        hero: movies.heroPanel
    }

    GridView {
        id: grid
        objectName: "moviesGrid"
        visible: movies.view === "movies"
        anchors.top: hero.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: movies.movies
        topMargin: 12
        bottomMargin: 12
        leftMargin: 32 - 7
        rightMargin: 32 - 7
        // One row beyond each edge is built ahead, a few cards between frames: a held
        // key then finds its next row made instead of building seven cards in one frame.
        cacheBuffer: cellHeight
        readonly property int columns: TeskVodLayout.columnsFor(width)
        cellWidth: (width - leftMargin - rightMargin) / columns
        cellHeight: TeskVodLayout.tileHeightFor(width, 177) + 14
        boundsBehavior: Flickable.StopAtBounds
        readonly property real maxExtent: Math.max(0, contentHeight + topMargin + bottomMargin - height)

        NumberAnimation {
            id: scrollAnimation
            target: grid
            property: "contentY"
            duration: 150
            easing.type: Easing.OutCubic
        }
        function scrollToFocused() {
            if (!visible)
                return
            scrollAnimation.stop()
            scrollAnimation.to = originY - topMargin + movies.scrollTargetFor(movies.focusedIndex, height, maxExtent)
            scrollAnimation.start()
        }

        delegate: Item {
            width: grid.cellWidth
            height: grid.cellHeight
            VodPosterCard {
                anchors.fill: parent
                anchors.leftMargin: 7
                anchors.rightMargin: 7
                anchors.bottomMargin: 14
                title: model.title
                subtitle: model.year
                poster: model.poster
                initial: model.initial
                accent: model.accent
                historyId: model.historyId
                icon: "movie"
                focused: movies.bodyFocused && index === movies.focusedIndex
                onTapped: movies.tapCard(index)
            }
        }
    }
}
