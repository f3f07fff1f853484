import QtQuick
import Tesk.Screens

// One row of a films or series poster grid (a row of VodGridRows): its cards side by
// side, each reading its title from the grid's source. A list view hands a row leaving
// the view to the row coming in, so the cards are built once and take new titles
// (reused()).
Item {
    id: cardRow
    required property int first
    // The grid's list of titles (VodGridRows' source).
    property QtObject source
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
            id: card
            required property int index
            readonly property int position: cardRow.first + index
            VodGridCard {
                id: content
                source: cardRow.source
                position: card.position
            }
            visible: content.shown
            x: index * cardRow.cellWidth + 7
            width: cardRow.cellWidth - 14
            height: cardRow.cellHeight - 14
            title: content.title
            subtitle: content.subtitle
            poster: content.poster
            spinning: content.spinning
            initial: content.initial
            accent: content.accent
            historyId: content.historyId
            icon: cardRow.icon
            focused: position === cardRow.focusedIndex
            onTapped: cardRow.tapped(position)
        }
    }
}
