import QtQuick
import Tesk.Shell
import Tesk.Metadata
import Tesk.Screens

// The series section's body. Grid level: the focused series' hero (38 %) over the
// poster grid. Seasons level: a larger hero (52 %) with the five actions over the
// seasons view. Every key goes to SeriesBodyPanel.
FocusScope {
    id: body
    objectName: "seriesBody"
    property TvNavController nav
    property ShellScreen shell
    property var groupId

    BodyFocus { id: bodyFocus; body: body }
    SeriesBodyPanel {
        id: series
        nav: body.nav
        groupKey: body.groupId === undefined ? null : body.groupId
        onFocusRequested: if (series.bodyFocused) bodyFocus.take()
        onScrollRequested: grid.scrollToFocused()
        onJumpToTop: grid.contentY = grid.originY - grid.topMargin
        onJumpToFocused: grid.jumpToFocused()
    }
    Component.onCompleted: Qt.callLater(() => series.start())

    Keys.onPressed: (event) => event.accepted = series.keyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: (event) => event.accepted = series.keyReleased(event.key, event.isAutoRepeat)

    Rectangle {
        anchors.fill: parent
        color: "#0B0D14"
    }

    VodStateViews {
        anchors.fill: parent
        view: series.view
        loadingText: series.loadingText
        retryLabel: series.retryLabel
        errorText: series.errorText
        emptyText: series.emptyText
        emptyIcon: "tv"
        active: series.bodyFocused
        onRetry: series.retry()
    }

    // The hero panel draws the five actions itself at the seasons level.
    TmdbHeroView {
        id: heroArea
        objectName: "seriesHero"
        visible: series.view === "series"
        width: parent.width
        height: parent.height * (series.seasonsLevel ? 0.52 : 0.38)
        hero: series.heroPanel
        onActionTapped: (index) => series.tapAction(index)
    }

    // The poster grid: a list of rows of cards, the row leaving the view taking the
    // titles of the row coming in (a held key brings a new row every repeat).
    ListView {
        id: grid
        objectName: "seriesGrid"
        anchors.top: heroArea.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        opacity: series.view === "series" && !series.seasonsLevel ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        model: VodGridRows {
            source: series.series
            columns: grid.columns
        }
        reuseItems: true
        cacheBuffer: 0
        topMargin: 12
        bottomMargin: 12
        readonly property real leftInset: 32 - 7
        readonly property int columns: VodLayout.columnsFor(width)
        readonly property real cellWidth: (width - 2 * leftInset) / columns
        readonly property real cellHeight: VodLayout.tileHeightFor(width, 177) + 14
        boundsBehavior: Flickable.StopAtBounds
        readonly property real maxExtent: Math.max(0, contentHeight + topMargin + bottomMargin - height)
        NumberAnimation { id: scrollAnimation; target: grid; property: "contentY"; duration: 150; easing.type: Easing.OutCubic }
        function scrollToFocused() {
            if (!visible)
                return
            scrollAnimation.stop()
            scrollAnimation.to = originY - topMargin + series.scrollTargetFor(series.gridIndex, height, maxExtent)
            scrollAnimation.start()
        }
        function jumpToFocused() {
            scrollAnimation.stop()
            contentY = originY - topMargin + series.scrollTargetFor(series.gridIndex, height, maxExtent)
        }
        delegate: VodCardRow {
            x: grid.leftInset
            source: series.series
            columns: grid.columns
            cellWidth: grid.cellWidth
            cellHeight: grid.cellHeight
            icon: "tv"
            focusedIndex: series.bodyFocused ? series.gridIndex : -1
            ListView.onReused: reused()
            onTapped: (position) => series.tapCard(position)
        }
    }

    Loader {
        id: seasonsView
        objectName: "seasonsView"
        anchors.top: heroArea.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        active: series.seasonsLevel
        opacity: active ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        sourceComponent: SeasonRowsView {
            rows: series.seasons
            onEpisodeTapped: (seasonNumber, episodePosition) => series.tapEpisode(seasonNumber, episodePosition)
        }
        onLoaded: Qt.callLater(() => { if (item) item.scrollToFocused() })
    }
}
