import QtQuick
import Tesk.Shell
import Tesk.Screens

// The Search section's body: the remote layout (the on-screen keyboard over a dimmed
// preview while typing, rails of result cards while browsing) or the touch layout.
// Every key of the remote layout goes to the controller.
FocusScope {
    id: body
    objectName: "searchBody"
    property TvNavController nav
    property ShellScreen shell
    // The width the shell's clock and status pills take from the top right corner
    // (SectionBodyPanel); the search bar ends short of them.
    property real cornerWidth: 120
    readonly property real barRightGap: Math.max(144, cornerWidth + 16)

    BodyFocus { id: bodyFocus; body: body }
    SearchBodyPanel {
        id: search
        nav: body.nav
        onFocusRequested: if (search.bodyFocused) bodyFocus.take()
        onScrollRequested: (jump) => rails.scrollToFocus(jump)
    }
    Component.onCompleted: Qt.callLater(() => search.start())

    Keys.onPressed: (event) => event.accepted = search.keyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: (event) => event.accepted = search.keyReleased(event.key, event.isAutoRepeat)

    Rectangle {
        anchors.fill: parent
        color: "#0B0D14"
    }

    Loader {
        id: touchLayout
        anchors.fill: parent
        active: search.usesTouch
        focus: active
        sourceComponent: SearchTouchLayout { panel: search; rightGap: body.barRightGap }
    }

    Item {
        id: remote
        anchors.fill: parent
        visible: !search.usesTouch

        // Typing: up to eight results behind the keyboard, dimmed.
        Grid {
            id: previewGrid
            objectName: "searchPreview"
            readonly property real cardWidth: (width - 3 * 18) / 4
            x: 24
            y: 24
            width: parent.width - 48
            columns: 4
            spacing: 18
            opacity: search.browsing ? 0 : 0.38
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 220 } }
            Repeater {
                model: search.preview
                delegate: Column {
                    required property string name
                    required property string poster
                    required property bool cover
                    required property string placeholderIcon
                    spacing: 6
                    SearchResultPoster {
                        width: previewGrid.cardWidth
                        height: previewGrid.cardWidth * 0.62
                        url: poster
                        cover: parent.cover
                        placeholderIcon: parent.placeholderIcon
                    }
                    Text {
                        width: previewGrid.cardWidth
                        textFormat: Text.PlainText
                        text: name
                        color: "white"
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                }
            }
        }

        // Browsing: the search bar and the rails.
        Item {
            id: browsingView
            anchors.fill: parent
            opacity: search.browsing ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 220 } }

            Rectangle {
                id: bar
                objectName: "searchBar"
                x: 24
                y: 16
                width: parent.width - 24 - body.barRightGap
                height: 56
                radius: 12
                color: Qt.rgba(1, 1, 1, 0.07)
                TeskIcon {
                    id: barIcon
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 22
                    color: Qt.rgba(1, 1, 1, 0.6)
                }
                Text {
                    objectName: "searchBarQuery"
                    anchors.left: barIcon.right
                    anchors.leftMargin: 10
                    anchors.right: barEnd.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: search.query
                    color: "white"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Theme.fontFamily
                    font.pixelSize: 18
                }
                Item {
                    id: barEnd
                    width: 60
                    height: parent.height
                    anchors.right: parent.right
                    BusyRing {
                        anchors.centerIn: parent
                        visible: search.searching
                        size: 22
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: !search.searching && search.total > 0
                        textFormat: Text.PlainText
                        text: search.total
                        color: Qt.rgba(1, 1, 1, 0.6)
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                }
            }

            Text {
                objectName: "searchEmpty"
                visible: search.sections.count === 0
                anchors.horizontalCenter: parent.horizontalCenter
                y: bar.y + bar.height + 80
                textFormat: Text.PlainText
                text: search.emptyMessage
                color: Qt.rgba(1, 1, 1, 0.6)
                font.family: Theme.fontFamily
                font.pixelSize: 16
            }

            ListView {
                id: rails
                objectName: "searchRails"
                anchors.top: bar.bottom
                anchors.topMargin: 16
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                interactive: false
                model: search.sections
                NumberAnimation { id: railsMove; target: rails; property: "contentY"; duration: 140; easing.type: Easing.OutCubic }

                function scrollToFocus(jump) {
                    const targetY = search.railsScrollTarget(search.railIndex, rails.contentHeight - rails.height)
                    if (jump) {
                        railsMove.stop()
                        rails.contentY = targetY
                    } else {
                        railsMove.to = targetY
                        railsMove.restart()
                    }
                    const rail = rails.itemAtIndex(search.railIndex)
                    if (rail)
                        rail.scrollTo(search.itemIndex, jump)
                }

                delegate: Column {
                    id: railBlock
                    required property int index
                    required property string title
                    required property string icon
                    required property int count
                    required property var items
                    readonly property bool focusedRail: search.railIndex === index
                    width: rails.width
                    height: 148
                    spacing: 6

                    function scrollTo(item, jump) {
                        const target = search.railScrollTarget(item, cards.contentWidth - cards.width)
                        if (jump) {
                            cardsMove.stop()
                            cards.contentX = target
                        } else {
                            cardsMove.to = target
                            cardsMove.restart()
                        }
                    }

                    Row {
                        x: 24
                        height: 22
                        spacing: 8
                        TeskIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: railBlock.icon
                            size: 18
                            color: railBlock.focusedRail ? "#4F8EF7" : Qt.rgba(1, 1, 1, 0.5)
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: railBlock.title + "  " + railBlock.count
                            color: railBlock.focusedRail ? "white" : Qt.rgba(1, 1, 1, 0.6)
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                            font.weight: railBlock.focusedRail ? Font.Bold : Font.Medium
                        }
                    }
                    ListView {
                        id: cards
                        x: 24
                        width: parent.width - 48
                        height: 118
                        orientation: ListView.Horizontal
                        spacing: 10
                        clip: false
                        interactive: false
                        model: railBlock.items
                        NumberAnimation { id: cardsMove; target: cards; property: "contentX"; duration: 140; easing.type: Easing.OutCubic }
                        delegate: SearchResultCard {
                            required property int index
                            required name
                            required poster
                            required cover
                            required placeholderIcon
                            focused: railBlock.focusedRail && search.itemIndex === index && search.browsing
                        }
                    }
                }
            }
        }

        TeskFirestickKeyboardOverlay {
            objectName: "searchKeyboard"
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.35)
            opacity: search.browsing ? 0 : 1
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 220 } }
            modalWidth: 800
            controller: search.keyboard
            title: search.keyboardTexts.title
            placeholder: search.keyboardTexts.placeholder
            hint: search.keyboardTexts.hint
            busy: search.searching
            status: search.statusLine
            iconName: "search"
        }
    }
}
