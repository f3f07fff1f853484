import QtQuick
import Tesk.Shell
import Tesk.Screens

// The radio body's station screen: the now-playing bar, the key hint and the grid of
// station cards. RadioBodyPanel decides; this draws.
Column {
    id: stations
    property RadioBodyPanel radio

    function scrollToFocused() { grid.scrollToFocused() }
    function jumpToTop() { if (grid.visible) grid.contentY = grid.originY - grid.topMargin }

    RadioNowPlayingBar {
        visible: stations.radio.hasNowPlaying
        width: parent.width
        name: stations.radio.nowPlayingName
        group: stations.radio.nowPlayingGroup
        logo: stations.radio.nowPlayingLogo
    }
    Text {
        objectName: "radioHint"
        width: parent.width
        leftPadding: 16
        topPadding: 6
        bottomPadding: 6
        text: stations.radio.hintText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Qt.rgba(1, 1, 1, 0.45)
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }

    GridView {
        id: grid
        objectName: "radioGrid"
        width: parent.width
        // The body leaves 12 px above this screen; the grid leaves as much below it.
        height: stations.height - y - 12
        clip: true
        model: stations.radio.stations
        interactive: true
        topMargin: 12
        bottomMargin: 12
        leftMargin: 16 - 7
        rightMargin: 16 - 7
        readonly property int columns: VodLayout.columnsFor(stations.width)
        readonly property real tileHeight: VodLayout.tileHeightFor(stations.width, 118, 1.0)
        cellWidth: (width - leftMargin - rightMargin) / columns
        cellHeight: tileHeight + 14
        boundsBehavior: Flickable.StopAtBounds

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
            const max = Math.max(0, contentHeight + topMargin + bottomMargin - height)
            const target = stations.radio.scrollTargetFor(stations.radio.focusedIndex, height, max)
            scrollAnimation.stop()
            scrollAnimation.to = originY - topMargin + target
            scrollAnimation.start()
        }

        delegate: Item {
            width: grid.cellWidth
            height: grid.cellHeight
            RadioCard {
                anchors.fill: parent
                anchors.leftMargin: 7
                anchors.rightMargin: 7
                anchors.bottomMargin: 14
                name: model.name
                logo: model.logo
                initial: model.initial
                accent: model.accent
                playing: model.playing
                focused: stations.radio.bodyFocused && index === stations.radio.focusedIndex
                onTapped: stations.radio.tapCard(index)
            }
        }
    }
}
