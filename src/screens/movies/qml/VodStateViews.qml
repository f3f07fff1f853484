import QtQuick
import Tesk.Shell

// The films and series screens' fallback views: a spinner with the loading text, the
// error with its retry button (OK on it is the controller's), or the empty text.
Item {
    id: states
    property string view
    property string loadingText
    property string retryLabel
    property string errorText
    property string emptyText
    property string emptyIcon: "movie"
    property bool active: false
    signal retry()

    Column {
        objectName: "vodLoading"
        visible: states.view === "loading"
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
                running: states.view === "loading"
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: states.loadingText
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.6)
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
    }

    Column {
        objectName: "vodError"
        visible: states.view === "error"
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
            text: states.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: retryText.implicitWidth + 40
            height: 40
            radius: 8
            color: states.active ? Theme.primary : Qt.rgba(1, 1, 1, 0.1)
            Text {
                id: retryText
                anchors.centerIn: parent
                text: states.retryLabel
                textFormat: Text.PlainText
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            MouseArea {
                anchors.fill: parent
                onClicked: states.retry()
            }
        }
    }

    Column {
        objectName: "vodEmpty"
        visible: states.view === "empty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 560)
        spacing: 10
        TeskIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: states.emptyIcon
            size: 44
            color: Qt.rgba(1, 1, 1, 0.3)
        }
        Text {
            objectName: "vodEmptyText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: states.emptyText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
    }
}
