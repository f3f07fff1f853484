import QtQuick
import Tesk.Shell
import Tesk.Screens

// The radio section's body: loading, error and empty views, or the now-playing bar,
// the key hint and the grid of station cards. Every key goes to the controller.
FocusScope {
    id: body
    objectName: "radioBody"
    property TvNavController nav
    property ShellScreen shell
    property var groupId

    BodyFocus { id: bodyFocus; body: body }
    RadioBodyPanel {
        id: radio
        nav: body.nav
        groupKey: body.groupId === undefined ? null : body.groupId
        onFocusRequested: if (radio.bodyFocused) bodyFocus.take()
        onScrollRequested: if (stationScreen.item) stationScreen.item.scrollToFocused()
        onJumpToTop: if (stationScreen.item) stationScreen.item.jumpToTop()
        // The station screen is built when the stations are first shown, and kept.
        onChanged: {
            if (radio.view === "stations" && stationScreen.status === Loader.Null)
                stationScreen.setSource("RadioStationScreen.qml", { radio: radio })
        }
    }
    // After the shell has handed over its navigation and the selected row.
    Component.onCompleted: Qt.callLater(() => radio.start())

    Keys.onPressed: (event) => event.accepted = radio.keyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: (event) => event.accepted = radio.keyReleased(event.key, event.isAutoRepeat)

    Rectangle {
        anchors.fill: parent
        color: "#0B0D14"
    }

    // Loading, also while the station screen is still being built.
    Column {
        id: loading
        objectName: "radioLoading"
        visible: radio.view === "loading" || (radio.view === "stations" && stationScreen.status !== Loader.Ready)
        anchors.centerIn: parent
        spacing: 14
        Item {
            width: 36
            height: 36
            anchors.horizontalCenter: parent.horizontalCenter
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: 3
                border.color: Qt.rgba(1, 1, 1, 0.15)
            }
            TeskSpinnerDot {
                orbit: 16
                color: Theme.primary
                running: loading.visible
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Cargando radio…"
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.6)
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
    }

    // Error with its retry button (OK on it is the controller's).
    Column {
        objectName: "radioError"
        visible: radio.view === "error"
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 520)
        spacing: 14
        TeskIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "error"
            size: 40
            color: "#E53935"
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: radio.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
        Rectangle {
            objectName: "radioRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            width: retryLabel.implicitWidth + 40
            height: 40
            radius: 8
            color: radio.bodyFocused ? Theme.primary : Qt.rgba(1, 1, 1, 0.1)
            Text {
                id: retryLabel
                anchors.centerIn: parent
                text: "Reintentar"
                textFormat: Text.PlainText
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            MouseArea {
                anchors.fill: parent
                onClicked: radio.retry()
            }
        }
    }

    // Empty.
    Column {
        objectName: "radioEmpty"
        visible: radio.view === "empty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 560)
        spacing: 10
        TeskIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "radio"
            size: 44
            color: Qt.rgba(1, 1, 1, 0.3)
        }
        Text {
            objectName: "radioEmptyText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: radio.emptyText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "La lista M3U no contiene grupos de Radio/Música"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Qt.rgba(1, 1, 1, 0.5)
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }

    // The station screen: the grid and its first cards are most of the screen's cost to
    // build, so they load asynchronously (a slice per turn of the event loop) when the
    // stations are first shown, and stay; opening the screen never holds up a frame.
    Loader {
        id: stationScreen
        objectName: "radioStations"
        visible: radio.view === "stations"
        anchors.fill: parent
        anchors.topMargin: 12
        asynchronous: true
    }
}
