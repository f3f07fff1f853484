import QtQuick
import Tesk.Shell
import Tesk.Metadata
import Tesk.Screens

// The home section's body: a full-size billboard of the newest films and series with
// house ads between them. Every key goes to the controller.
FocusScope {
    id: body
    objectName: "homeBillboard"
    property TvNavController nav
    // The screen's controller (tests and benchmarks read it).
    readonly property HomeBillboardPanel panel: home

    BodyFocus { id: bodyFocus; body: body }
    HomeBillboardPanel {
        id: home
        nav: body.nav
        onFocusRequested: if (home.bodyFocused) bodyFocus.take()
    }
    // After the shell has handed over its navigation.
    Component.onCompleted: Qt.callLater(() => home.start())

    Keys.onPressed: (event) => event.accepted = home.keyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: (event) => event.accepted = home.keyReleased(event.key, event.isAutoRepeat)

    Rectangle {
        anchors.fill: parent
        color: "#0A0C12"
    }

    // Loading: a progress ring.
    Item {
        objectName: "homeLoading"
        visible: home.view === "loading"
        anchors.centerIn: parent
        width: 40
        height: 40
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: 3
            border.color: Qt.rgba(1, 1, 1, 0.15)
        }
        TeskSpinnerDot {
            orbit: 18
            color: Theme.primary
            running: home.view === "loading"
        }
    }

    // No slides (or an ad place without an ad): the home icon and the waiting line.
    Column {
        objectName: "homeEmpty"
        visible: home.view === "empty"
        anchors.centerIn: parent
        spacing: 12
        TeskIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "home"
            size: 48
            color: Qt.rgba(1, 1, 1, 0.3)
        }
        Text {
            objectName: "homeEmptyText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: home.emptyText
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.7)
            font.family: Theme.fontFamily
            font.pixelSize: 16
        }
    }

    // A title: its picture (enriched backdrop, fan-art backdrop, poster, else the
    // playlist's image), a darkening gradient and the texts at the bottom left.
    HomeContentSlide {
        objectName: "homeContentSlide"
        visible: home.view === "content"
        anchors.fill: parent
        home: home
    }

    // An advertisement: its picture, the tag, its title and subtitle.
    HomeAdSlide {
        objectName: "homeAdSlide"
        visible: home.view === "ad"
        anchors.fill: parent
        home: home
    }

    // Position badge: "2 / 11".
    Rectangle {
        objectName: "homeBadge"
        visible: home.view === "content" || home.view === "ad"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 24
        anchors.topMargin: 72 // below the shell's clock
        width: badgeText.implicitWidth + 20
        height: 28
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.5)
        Text {
            id: badgeText
            objectName: "homeBadgeText"
            anchors.centerIn: parent
            text: home.badge
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }
}
