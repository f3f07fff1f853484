import QtQuick
import Tesk.Shell
import Tesk.Weather

// The active place's alerts, the saved places, the add button, the two toggles and
// the key hint. Rows: places 0 … n − 1, add n, unit n + 1, format n + 2.
Column {
    id: column
    objectName: "weatherPlaces"
    property WeatherBodyPanel weather
    readonly property int n: weather.placeCount
    readonly property color focusColor: Qt.rgba(0.118, 0.533, 0.898, 0.35)
    spacing: 8

    function isSelected(row) {
        return column.weather.bodyFocused && column.weather.selectedRow === row
    }

    Repeater {
        model: column.weather.alerts
        Rectangle {
            required property var modelData
            objectName: "weatherAlertCard"
            width: column.width
            height: alertText.y + alertText.height + 10
            radius: 10
            color: modelData.extreme ? Qt.rgba(0.9, 0.22, 0.21, 0.22) : Qt.rgba(1, 0.54, 0, 0.2)
            border.width: 1
            border.color: modelData.extreme ? "#E53935" : "#FF8A00"
            TeskIcon {
                x: 10
                y: 10
                name: modelData.iconName
                size: 18
                color: modelData.extreme ? "#FF6F60" : "#FFB74D"
            }
            Text {
                textFormat: Text.PlainText
                x: 36
                y: 10
                width: parent.width - 46
                elide: Text.ElideRight
                maximumLineCount: 1
                text: modelData.title
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.bold: true
            }
            Text {
                id: alertText
                textFormat: Text.PlainText
                x: 36
                y: 28
                width: parent.width - 46
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                text: modelData.text
                color: Qt.rgba(1, 1, 1, 0.75)
                font.family: Theme.fontFamily
                font.pixelSize: 11
            }
        }
    }
    Item { width: 1; height: 4; visible: column.weather.alerts.length > 0 }

    Text {
        textFormat: Text.PlainText
        objectName: "weatherPlacesHeader"
        text: column.weather.placesHeader
        color: Qt.rgba(1, 1, 1, 0.6)
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.bold: true
    }

    Repeater {
        model: column.weather.places
        Rectangle {
            id: placeRow
            required property var modelData
            required property int index
            objectName: "weatherPlaceRow"
            width: column.width
            height: 52
            radius: 10
            color: column.isSelected(index) ? column.focusColor : Qt.rgba(1, 1, 1, 0.05)
            border.width: column.isSelected(index) ? 2 : 0
            border.color: "#1E88E5"
            Rectangle {
                visible: placeRow.modelData.active
                x: 0
                y: 10
                width: 4
                height: parent.height - 20
                radius: 2
                color: "#4F8EF7"
            }
            TeskIcon {
                visible: placeRow.modelData.hasForecast
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                name: placeRow.modelData.iconName
                size: 22
                color: "white"
            }
            WeatherSpinner {
                visible: !placeRow.modelData.hasForecast
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                size: 16
            }
            Column {
                x: 46
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 46 - temperature.width - 16
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: placeRow.modelData.name
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.bold: placeRow.modelData.active
                }
                Text {
                    textFormat: Text.PlainText
                    visible: placeRow.modelData.detail !== ""
                    width: parent.width
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: placeRow.modelData.detail
                    color: Qt.rgba(1, 1, 1, 0.5)
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }
            Text {
                id: temperature
                textFormat: Text.PlainText
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: placeRow.modelData.temperature
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.bold: true
            }
            MouseArea {
                anchors.fill: parent
                onClicked: column.weather.tapRow(placeRow.index)
            }
        }
    }

    Rectangle {
        objectName: "weatherAddButton"
        width: column.width
        height: 44
        radius: 10
        color: column.isSelected(column.n) && column.weather.addEnabled ? column.focusColor : Qt.rgba(1, 1, 1, 0.05)
        border.width: column.isSelected(column.n) && column.weather.addEnabled ? 2 : 0
        border.color: "#1E88E5"
        Row {
            anchors.centerIn: parent
            spacing: 8
            TeskIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "add"
                size: 18
                color: column.weather.addEnabled ? "white" : Qt.rgba(1, 1, 1, 0.35)
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: column.weather.addText
                color: column.weather.addEnabled ? "white" : Qt.rgba(1, 1, 1, 0.35)
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: column.weather.tapRow(column.n)
        }
    }

    Repeater {
        model: [column.weather.unitText, column.weather.formatText]
        Rectangle {
            id: toggle
            required property var modelData
            required property int index
            objectName: "weatherToggle"
            width: column.width
            height: 40
            radius: 10
            color: column.isSelected(column.n + 1 + index) ? column.focusColor : Qt.rgba(1, 1, 1, 0.05)
            border.width: column.isSelected(column.n + 1 + index) ? 2 : 0
            border.color: "#1E88E5"
            Text {
                textFormat: Text.PlainText
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                text: toggle.modelData
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            TeskIcon {
                visible: column.isSelected(column.n + 1 + toggle.index)
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                name: "swap_horiz"
                size: 18
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: column.weather.tapRow(column.n + 1 + toggle.index)
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "weatherHint"
        visible: column.weather.bodyFocused
        text: column.weather.hintText
        color: Qt.rgba(1, 1, 1, 0.45)
        font.family: Theme.fontFamily
        font.pixelSize: 11
    }
}
