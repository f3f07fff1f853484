import QtQuick
import Tesk.Shell
import Tesk.Weather

// The city search: a card of results, dimmed while the on-screen keyboard is over it.
Item {
    id: view
    objectName: "weatherSearch"
    property WeatherSearchPanel search

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(640, view.width - 64)
        height: Math.min(view.height - 48, cardBody.implicitHeight + 48)
        radius: 16
        color: "#13151F"
        opacity: view.search && view.search.keyboardOpen ? 0.38 : 1

        Column {
            id: cardBody
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 12
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: view.search ? view.search.titleText : ""
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: view.search ? view.search.hintText : ""
                color: Qt.rgba(1, 1, 1, 0.45)
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            WeatherSpinner {
                visible: view.search && view.search.loading
                anchors.horizontalCenter: parent.horizontalCenter
                size: 28
            }
            Repeater {
                model: view.search && !view.search.loading ? view.search.results : []
                Rectangle {
                    id: resultRow
                    required property var modelData
                    required property int index
                    readonly property bool highlighted: view.search && !view.search.keyboardOpen
                                                        && view.search.selectedResult === index
                    objectName: "weatherSearchResult"
                    width: cardBody.width
                    height: 42
                    radius: 8
                    color: highlighted ? Qt.rgba(0.118, 0.533, 0.898, 0.35) : Qt.rgba(1, 1, 1, 0.05)
                    TeskIcon {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        name: "place"
                        size: 18
                        color: "#8FC8FF"
                    }
                    Text {
                        textFormat: Text.PlainText
                        x: 40
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 80
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        text: resultRow.modelData
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                    TeskIcon {
                        visible: resultRow.highlighted
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        name: "add"
                        size: 18
                        color: "white"
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: view.search.tapResult(resultRow.index)
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "weatherSearchMessage"
                visible: view.search && !view.search.loading && view.search.results.length === 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: view.search ? view.search.messageText : ""
                color: Qt.rgba(1, 1, 1, 0.7)
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
        }
    }

    TeskFirestickKeyboardOverlay {
        objectName: "weatherKeyboard"
        anchors.fill: parent
        visible: view.search && view.search.keyboardOpen
        modalWidth: 720
        controller: view.search ? view.search.keyboard : null
        title: view.search ? view.search.keyboardTitle : ""
        placeholder: view.search ? view.search.keyboardPlaceholder : ""
        hint: view.search ? view.search.keyboardHint : ""
        busy: view.search ? view.search.loading : false
        status: view.search ? view.search.statusText : ""
        iconName: "location_city"
    }
}
