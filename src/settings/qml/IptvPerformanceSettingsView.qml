import QtQuick
import Tesk.Shell
import Tesk.Settings

// The IPTV performance page: header, the info box, the switch row, "Volver" and the
// key hint. State and keys are in IptvPerformanceSettingsScreen.
FocusScope {
    id: page
    objectName: "iptvPerformanceSettingsView"
    property IptvPerformanceSettingsScreen controller

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    Rectangle {
        anchors.fill: parent
        color: "#0B0D14"
    }

    SettingsPageHeader {
        id: header
        icon: "speed"
        title: page.controller ? page.controller.texts.title : ""
        subtitle: page.controller ? page.controller.texts.subtitle : ""
    }

    Column {
        anchors.top: header.bottom
        anchors.topMargin: 16
        x: 48
        width: parent.width - 96
        spacing: 12

        Rectangle {
            width: parent.width
            height: infoText.implicitHeight + 24
            radius: 10
            color: Qt.rgba(0.118, 0.533, 0.898, 0.08)
            border.width: 1
            border.color: Qt.rgba(0.118, 0.533, 0.898, 0.3)
            Text {
                id: infoText
                objectName: "performanceInfo"
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                x: 16
                width: parent.width - 32
                wrapMode: Text.WordWrap
                text: page.controller ? page.controller.texts.info : ""
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
        }
        SettingsPageRow {
            objectName: "performanceRow0"
            width: parent.width
            icon: "speed"
            title: page.controller ? page.controller.texts.rowTitle : ""
            subtitle: page.controller ? page.controller.texts.rowSubtitle : ""
            badge: page.controller ? page.controller.texts.chip : ""
            accent: page.controller && page.controller.enabled ? "#34C78A" : "#1E88E5"
            focused: page.controller && page.controller.focusedRow === 0
        }
        SettingsPageRow {
            objectName: "performanceRow1"
            width: parent.width
            icon: "arrow_back"
            title: page.controller ? page.controller.texts.back : ""
            focused: page.controller && page.controller.focusedRow === 1
        }
    }

    Text {
        textFormat: Text.PlainText
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        x: 48
        text: page.controller ? page.controller.texts.hint : ""
        color: Qt.rgba(1, 1, 1, 0.4)
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
}
