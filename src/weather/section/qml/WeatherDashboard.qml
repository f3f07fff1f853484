import QtQuick
import Tesk.Shell
import Tesk.Weather

// The active place's conditions: the hero clock, three metric chips, the hourly rail
// (two parts of the rest) and the daily panel (three parts).
Item {
    id: dashboard
    objectName: "weatherDashboard"
    property WeatherBodyPanel weather
    readonly property var hero: weather.hero
    readonly property real railsHeight: height - heroBlock.height - chipsRow.height - 2 * 20

    Item {
        id: heroBlock
        width: parent.width
        height: 170
        Column {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - clockText.width - 16
            spacing: 2
            Text {
                textFormat: Text.PlainText
                objectName: "weatherPlaceName"
                width: parent.width
                elide: Text.ElideRight
                maximumLineCount: 1
                text: dashboard.hero.name
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 26
                font.bold: true
            }
            Text {
                textFormat: Text.PlainText
                objectName: "weatherDate"
                text: dashboard.hero.date
                color: Qt.rgba(1, 1, 1, 0.6)
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            Text {
                textFormat: Text.PlainText
                objectName: "weatherTemperature"
                text: dashboard.hero.temperature
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 58
                font.bold: true
            }
            Row {
                spacing: 8
                TeskIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: dashboard.hero.iconName
                    size: 20
                    color: "#FFD56B"
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "weatherCondition"
                    anchors.verticalCenter: parent.verticalCenter
                    text: dashboard.hero.condition
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 17
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "weatherFeelsLike"
                text: dashboard.hero.feelsLike
                color: Qt.rgba(1, 1, 1, 0.6)
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
        }
        Text {
            id: clockText
            textFormat: Text.PlainText
            objectName: "weatherClock"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: dashboard.hero.clock
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 64
            font.weight: Font.Light
        }
    }

    Row {
        id: chipsRow
        anchors.top: heroBlock.bottom
        anchors.topMargin: 20
        width: parent.width
        height: 44
        spacing: 12
        Repeater {
            model: dashboard.weather.chips
            Rectangle {
                required property var modelData
                width: (chipsRow.width - 2 * chipsRow.spacing) / 3
                height: chipsRow.height
                radius: 12
                color: Qt.rgba(1, 1, 1, 0.08)
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    TeskIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: modelData.iconName
                        size: 18
                        color: "#8FC8FF"
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.label + " " + modelData.value
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                }
            }
        }
    }

    // The hourly rail.
    Column {
        id: rail
        objectName: "weatherHourly"
        anchors.top: chipsRow.bottom
        anchors.topMargin: 20
        width: parent.width
        height: dashboard.railsHeight * 2 / 5
        spacing: 8
        visible: dashboard.weather.hourly.length > 0
        Text {
            textFormat: Text.PlainText
            text: dashboard.weather.hourlyTitle
            color: Qt.rgba(1, 1, 1, 0.55)
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.bold: true
            font.letterSpacing: 1.2
        }
        Row {
            id: hours
            width: parent.width
            height: rail.height - 30
            spacing: 6
            Repeater {
                model: dashboard.weather.hourly
                Rectangle {
                    required property var modelData
                    width: (hours.width - 7 * hours.spacing) / 8
                    height: hours.height
                    radius: 10
                    color: Qt.rgba(1, 1, 1, 0.06)
                    Column {
                        anchors.centerIn: parent
                        spacing: 4
                        Text {
                            textFormat: Text.PlainText
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: modelData.time
                            color: Qt.rgba(1, 1, 1, 0.7)
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                        TeskIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: modelData.iconName
                            size: 20
                            color: "white"
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: modelData.temperature
                            color: "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                            font.bold: true
                        }
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: modelData.chance !== ""
                            spacing: 2
                            TeskIcon { name: "opacity"; size: 11; color: "#8FC8FF" }
                            Text {
                                textFormat: Text.PlainText
                                text: modelData.chance
                                color: "#8FC8FF"
                                font.family: Theme.fontFamily
                                font.pixelSize: 11
                            }
                        }
                    }
                }
            }
        }
    }

    // The daily panel.
    Column {
        id: panel
        objectName: "weatherDaily"
        anchors.top: rail.bottom
        anchors.topMargin: 16
        width: parent.width
        height: dashboard.railsHeight * 3 / 5 - 16
        spacing: 8
        visible: dashboard.weather.daily.length > 0
        Text {
            textFormat: Text.PlainText
            objectName: "weatherDailyTitle"
            text: dashboard.weather.dailyTitle
            color: Qt.rgba(1, 1, 1, 0.55)
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.bold: true
            font.letterSpacing: 1.2
        }
        Row {
            id: days
            width: parent.width
            height: Math.min(panel.height - 30, 150)
            spacing: 8
            Repeater {
                model: dashboard.weather.daily
                Rectangle {
                    required property var modelData
                    width: (days.width - 4 * days.spacing) / 5
                    height: days.height
                    radius: 12
                    color: Qt.rgba(1, 1, 1, 0.07)
                    Column {
                        anchors.centerIn: parent
                        spacing: 6
                        Text {
                            textFormat: Text.PlainText
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: modelData.label
                            color: Qt.rgba(1, 1, 1, 0.75)
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.bold: true
                        }
                        TeskIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: modelData.iconName
                            size: 26
                            color: "white"
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: modelData.range
                            color: "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                        }
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: modelData.chance !== ""
                            spacing: 2
                            TeskIcon { name: "opacity"; size: 11; color: "#8FC8FF" }
                            Text {
                                textFormat: Text.PlainText
                                text: modelData.chance
                                color: "#8FC8FF"
                                font.family: Theme.fontFamily
                                font.pixelSize: 11
                            }
                        }
                    }
                }
            }
        }
    }
}
