import QtQuick
import Tesk.Shell
import Tesk.Metadata

// Draws a hero panel (TmdbMovieHero or TmdbSeriesHero): background, the poster or its
// colour fallback, the title, pills or the detail line, directors and cast, the
// overview, the action row of the seasons level and the hint. Fills its box. A click or
// tap on an action reports its position; the screen runs it as OK would.
Item {
    id: view
    objectName: "tmdbHeroView"
    property TmdbHeroState hero
    signal actionTapped(int index)
    readonly property color pageColour: "#0A0C12"
    clip: true

    Rectangle {
        anchors.fill: parent
        color: view.pageColour
    }
    // Background: a wide picture, a blurred poster, or the accent gradient.
    TeskHero {
        objectName: "heroBackdrop"
        anchors.fill: parent
        visible: view.hero && view.hero.backgroundKind === "backdrop"
        url: visible ? view.hero.backgroundUrl : ""
    }
    TeskBlurredBackdrop {
        objectName: "heroBlurred"
        anchors.fill: parent
        visible: view.hero && view.hero.backgroundKind === "blurred"
        url: visible ? view.hero.backgroundUrl : ""
        fadeFrom: view.pageColour
    }
    Rectangle {
        objectName: "heroGradient"
        anchors.fill: parent
        visible: view.hero && view.hero.backgroundKind === "gradient"
        gradient: Gradient {
            GradientStop {
                position: 0
                color: view.hero ? Qt.rgba(view.hero.accentColor.r, view.hero.accentColor.g, view.hero.accentColor.b,
                                           view.hero.accentOpacity)
                                 : "transparent"
            }
            GradientStop { position: 1; color: view.pageColour }
        }
    }
    // Dark from the left edge, and a fade into the page colour at the bottom.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.78) }
            GradientStop { position: 0.6; color: Qt.rgba(0, 0, 0, 0.25) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: view.hero ? view.hero.bottomFade : 60
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: view.pageColour }
        }
    }

    Row {
        visible: view.hero !== null
        anchors.left: parent.left
        anchors.leftMargin: 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 20

        Item {
            objectName: "heroPoster"
            visible: view.hero && view.hero.showPoster
            width: view.hero ? view.hero.posterWidth : 0
            height: view.hero ? view.hero.posterHeight : 0
            anchors.verticalCenter: parent.verticalCenter
            TeskPoster {
                anchors.fill: parent
                visible: view.hero && view.hero.posterUrl !== ""
                url: visible ? view.hero.posterUrl : ""
                fillMode: view.hero && view.hero.posterCover ? Image.PreserveAspectCrop : Image.PreserveAspectFit
            }
            TeskPosterColorFallback {
                anchors.fill: parent
                visible: view.hero && view.hero.posterUrl === ""
                title: view.hero ? view.hero.fallbackTitle : ""
                accent: view.hero ? view.hero.accentColor : "#37474F"
            }
        }

        Column {
            id: texts
            width: view.hero ? Math.min(view.hero.textMaxWidth, view.width - 80 - (view.hero.showPoster ? view.hero.posterWidth + 20 : 0)) : 0
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Text {
                objectName: "heroTitle"
                width: parent.width
                text: view.hero ? view.hero.title : ""
                textFormat: Text.PlainText
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: view.hero && view.hero.detailMode ? 30 : 24
                font.weight: Font.Bold
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                objectName: "heroDetailLine"
                width: parent.width
                visible: text !== ""
                text: view.hero ? view.hero.detailLine : ""
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.75)
                font.family: Theme.fontFamily
                font.pixelSize: 14
                elide: Text.ElideRight
            }
            Flow {
                width: parent.width
                spacing: 6
                visible: view.hero && (view.hero.hasRating || view.hero.pills.length > 0)
                Rectangle {
                    objectName: "heroRating"
                    visible: view.hero && view.hero.hasRating
                    width: ratingRow.implicitWidth + 14
                    height: 22
                    radius: 11
                    color: Qt.rgba(0, 0, 0, 0.35)
                    border.width: 1
                    border.color: view.hero && view.hero.hasRating ? view.hero.ratingColor : "transparent"
                    Row {
                        id: ratingRow
                        anchors.centerIn: parent
                        spacing: 3
                        TeskIcon {
                            name: "star"
                            size: 12
                            color: view.hero && view.hero.hasRating ? view.hero.ratingColor : "white"
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: view.hero ? view.hero.ratingText : ""
                            textFormat: Text.PlainText
                            color: view.hero && view.hero.hasRating ? view.hero.ratingColor : "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: 11
                            font.weight: Font.Bold
                        }
                    }
                }
                Repeater {
                    model: view.hero ? view.hero.pills : []
                    delegate: TeskMetaPill {
                        required property string modelData
                        text: modelData
                    }
                }
            }
            Repeater {
                model: view.hero ? view.hero.metaRows : []
                delegate: Row {
                    required property var modelData
                    width: texts.width
                    spacing: 6
                    Text {
                        width: view.hero && view.hero.metaRowsAsText ? 70 : 60
                        text: view.hero && view.hero.metaRowsAsText ? modelData.label : modelData.label + ":"
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 1, 1, 0.55)
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                    Text {
                        width: parent.width - 76
                        text: modelData.value
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 1, 1, 0.85)
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        maximumLineCount: 1
                        elide: view.hero && view.hero.metaRowsAsText ? Text.ElideNone : Text.ElideRight
                    }
                }
            }
            Text {
                objectName: "heroOverview"
                width: parent.width
                visible: text !== ""
                text: view.hero ? view.hero.overview : ""
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.8)
                font.family: Theme.fontFamily
                font.pixelSize: 13
                wrapMode: Text.WordWrap
                maximumLineCount: view.hero ? view.hero.overviewMaxLines : 6
                elide: Text.ElideRight
            }
            Row {
                objectName: "heroActions"
                visible: view.hero && view.hero.actions.length > 0
                spacing: 10
                Repeater {
                    model: view.hero ? view.hero.actions : []
                    delegate: Rectangle {
                        id: action
                        required property string modelData
                        required property int index
                        readonly property bool focusedNow: view.hero.actionsFocused && view.hero.focusedAction === index
                        readonly property bool primary: index === 0
                        width: actionRow.implicitWidth + 28
                        height: 38
                        radius: 8
                        color: focusedNow || primary ? "white" : Qt.rgba(1, 1, 1, 0.12)
                        border.width: focusedNow ? 2 : 1
                        border.color: focusedNow ? "#4F8EF7" : (primary ? "white" : Qt.rgba(1, 1, 1, 0.25))
                        Row {
                            id: actionRow
                            anchors.centerIn: parent
                            spacing: 6
                            TeskIcon {
                                visible: action.primary
                                name: "play_arrow"
                                size: 18
                                color: "#0A0C12"
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                text: action.modelData
                                textFormat: Text.PlainText
                                color: action.focusedNow || action.primary ? "#0A0C12" : "white"
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: view.actionTapped(action.index)
                        }
                    }
                }
            }
            Text {
                objectName: "heroHint"
                width: parent.width
                visible: text !== ""
                text: view.hero ? view.hero.hint : ""
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.5)
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
    }
}
