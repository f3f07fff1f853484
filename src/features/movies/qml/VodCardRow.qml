import QtQuick
import Tesk.Screens

// One row of a films or series poster grid (a row of VodGridRows): its cards side by
// side. A list view hands a row leaving the view to the row coming in, so the cards
// are built once and take new titles (reused()).
Item {
    id: cardRow
    required property int first
    required property var cards
    property int columns: 7
    property real cellWidth
    property real cellHeight
    property string icon: "movie"
    // The position of the focused card, -1 when none is marked.
    property int focusedIndex: -1
    signal tapped(int position)

    width: cellWidth * columns
    height: cellHeight

    function reused() {
        for (let i = 0; i < cardsInRow.count; ++i)
            cardsInRow.itemAt(i).reused()
    }

    Repeater {
        id: cardsInRow
        model: cardRow.columns
        delegate: VodPosterCard {
            required property int index
            readonly property int position: cardRow.first + index
            readonly property var shown: index < cardRow.cards.length ? cardRow.cards[index] : null
            visible: shown !== null
            x: index * cardRow.cellWidth + 7
            width: cardRow.cellWidth - 14
            height: cardRow.cellHeight - 14
            // Films give a year, series a subtitle; only films have a watch history id.
            title: shown ? shown.title : ""
            subtitle: shown ? (shown.subtitle ?? shown.year ?? "") : ""
            poster: shown ? shown.poster : ""
            spinning: shown ? (shown.spinning ?? false) : false
            initial: shown ? shown.initial : ""
            accent: shown ? shown.accent : "#1E88E5"
            historyId: shown ? (shown.historyId ?? "") : ""
            icon: cardRow.icon
            focused: position === cardRow.focusedIndex
            onTapped: cardRow.tapped(position)
        }
    }
}
