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
        loadingText: movies.loadingText
        retryLabel: movies.retryLabel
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

    // The poster grid: a list of rows of cards. A held key brings a new row every
    // repeat, and the row leaving the view takes the new titles instead of seven
    // cards being built and destroyed in one frame.
    ListView {
        id: grid
        objectName: "moviesGrid"
        visible: movies.view === "movies"
        anchors.top: hero.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: VodGridRows {
            source: movies.movies
            columns: grid.columns
        }
        reuseItems: true
        topMargin: 12
        bottomMargin: 12
        // Rows are built only as they come into view (the one leaving is reused).
        cacheBuffer: 0
        readonly property real leftInset: 32 - 7
        readonly property int columns: VodLayout.columnsFor(width)
        readonly property real cellWidth: (width - 2 * leftInset) / columns
        readonly property real cellHeight: VodLayout.tileHeightFor(width, 177) + 14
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

        delegate: VodCardRow {
            x: grid.leftInset
            source: movies.movies
            columns: grid.columns
            cellWidth: grid.cellWidth
            cellHeight: grid.cellHeight
            icon: "movie"
            focusedIndex: movies.bodyFocused ? movies.focusedIndex : -1
            ListView.onReused: reused()
            onTapped: (position) => movies.tapCard(position)
        }
    }
}
