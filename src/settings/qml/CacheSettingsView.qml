import QtQuick
import Tesk.Shell
import Tesk.Settings

// The cache page: header (with a spinner while a clear runs), the summary banner, the
// six rows and the key hint. State and keys are in CacheSettingsScreen.
FocusScope {
    id: page
    objectName: "cacheSettingsView"
    property CacheSettingsScreen controller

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
        icon: "storage"
        title: page.controller ? page.controller.texts.title : ""
        subtitle: page.controller ? page.controller.texts.subtitle : ""
        busy: page.controller ? page.controller.busy : false
    }

    Rectangle {
        id: bannerBox
        anchors.top: header.bottom
        anchors.topMargin: 16
        x: 48
        width: parent.width - 96
        height: bannerText.implicitHeight + 24
        radius: 10
        color: Qt.rgba(0.118, 0.533, 0.898, 0.08)
        border.width: 1
        border.color: Qt.rgba(0.118, 0.533, 0.898, 0.3)
        Text {
            id: bannerText
            objectName: "cacheBanner"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            width: parent.width - 32
            wrapMode: Text.WordWrap
            text: page.controller ? page.controller.banner : ""
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
    }

    ListView {
        id: rows
        anchors.top: bannerBox.bottom
        anchors.topMargin: 16
        anchors.bottom: hint.top
        anchors.bottomMargin: 12
        x: 48
        width: parent.width - 96
        clip: true
        spacing: 8
        interactive: false
        currentIndex: page.controller ? page.controller.focusedRow : 0
        highlightFollowsCurrentItem: false
        model: page.controller ? page.controller.rows : []
        onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)
        delegate: SettingsPageRow {
            required property int index
            required property var modelData
            objectName: "cacheRow" + index
            width: ListView.view.width
            title: modelData.title
            subtitle: modelData.subtitle
            icon: modelData.icon
            accent: modelData.accent
            badge: modelData.label
            focused: page.controller && page.controller.focusedRow === index
        }
    }

    Text {
        id: hint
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
