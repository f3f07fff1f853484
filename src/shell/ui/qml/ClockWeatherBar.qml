import QtQuick
import Tesk.Shell

// The pill at the main area's top right: the local time and, when a forecast is known,
// the weather's icon and the temperature.
Rectangle {
    id: pill
    objectName: "clockBar"
    property ClockWeatherBarController clock: ClockWeatherBarController {}
    width: row.implicitWidth + 24
    height: 32
    radius: 16
    color: Qt.rgba(0.04, 0.05, 0.07, 0.72)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.10)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        TeskIcon { anchors.verticalCenter: parent.verticalCenter; name: "schedule"; size: 15; color: "#4F8EF7" }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: pill.clock.timeText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Text {
            textFormat: Text.PlainText
            visible: ShellWeather.hasCurrent
            anchors.verticalCenter: parent.verticalCenter
            text: "·"
            color: Qt.rgba(1, 1, 1, 0.35)
            font.pixelSize: 14
        }
        TeskIcon {
            visible: ShellWeather.hasCurrent
            anchors.verticalCenter: parent.verticalCenter
            name: ShellWeather.conditionIcon
            size: 16
            color: "#FFD56B"
        }
        Text {
            objectName: "clockTemperature"
            textFormat: Text.PlainText
            visible: ShellWeather.hasCurrent
            anchors.verticalCenter: parent.verticalCenter
            text: ShellWeather.temperatureText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
    }
}
