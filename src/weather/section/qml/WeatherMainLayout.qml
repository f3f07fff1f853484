import QtQuick
import Tesk.Shell
import Tesk.Weather

// The dashboard (five parts of the width) beside the place column (three parts).
Item {
    id: layout
    property WeatherBodyPanel weather
    readonly property real gap: 24

    Item {
        id: dashboardArea
        x: layout.gap
        y: 0
        width: (layout.width - 3 * layout.gap) * 5 / 8
        height: layout.height - layout.gap

        WeatherDashboard {
            anchors.fill: parent
            visible: layout.weather.hasData
            weather: layout.weather
        }

        Column {
            objectName: "weatherLoading"
            visible: !layout.weather.hasData
            anchors.centerIn: parent
            spacing: 14
            WeatherSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 36
                running: parent.visible
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: layout.weather.loadingText
                color: Qt.rgba(1, 1, 1, 0.7)
                font.family: Theme.fontFamily
                font.pixelSize: 15
            }
        }
    }

    WeatherPlaceColumn {
        x: dashboardArea.x + dashboardArea.width + layout.gap
        y: 0
        width: (layout.width - 3 * layout.gap) * 3 / 8
        height: layout.height - layout.gap
        weather: layout.weather
    }
}
