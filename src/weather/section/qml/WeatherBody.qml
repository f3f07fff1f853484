import QtQuick
import Tesk.Shell
import Tesk.Weather

// The weather section's body: the gradient and the two effect layers of the current
// sky, then the dashboard and the place column, or the city search. Every key goes to
// the controller.
FocusScope {
    id: body
    objectName: "weatherBody"
    property TvNavController nav
    property ShellScreen shell

    BodyFocus { id: bodyFocus; body: body }
    WeatherBodyPanel {
        id: weather
        nav: body.nav
        onFocusRequested: if (weather.bodyFocused) bodyFocus.take()
    }

    Keys.onPressed: (event) => event.accepted = weather.keyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: (event) => event.accepted = weather.keyReleased(event.key, event.isAutoRepeat)

    WeatherBackdrop {
        objectName: "weatherBackdrop"
        anchors.fill: parent
        topLeft: weather.gradientTopLeft
        bottomRight: weather.gradientBottomRight
    }

    // The sky of the current conditions, then the drops on the glass (rainy kinds).
    WeatherEffectLayer {
        objectName: "weatherSky"
        anchors.fill: parent
        kind: weather.fxKind
        glass: false
        day: weather.isDay
    }
    WeatherEffectLayer {
        objectName: "weatherGlass"
        anchors.fill: parent
        kind: weather.fxKind
        glass: true
        day: weather.isDay
    }

    Item {
        id: area
        anchors.fill: parent
        anchors.topMargin: 56

        // Laid out for the remote: the whole body; otherwise a centred box.
        WeatherMainLayout {
            objectName: "weatherMain"
            visible: !weather.searching
            weather: weather
            width: weather.usesTouch ? Math.min(area.width, 1180) : area.width
            height: weather.usesTouch ? Math.min(area.height, 760) : area.height
            anchors.centerIn: parent
        }
    }

    // The search dims the whole body.
    Loader {
        anchors.fill: parent
        active: weather.searching
        sourceComponent: WeatherSearchView {
            search: weather.search
        }
    }
}
