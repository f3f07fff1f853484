import QtQuick
import Tesk.Shell
import Tesk.Screens

// The loading, empty and error views of the live TV screen.
Item {
    id: state
    objectName: "liveStateView"
    property LiveTvBodyPanel panel
    readonly property string kind: panel ? panel.view : "loading"

    Column {
        anchors.centerIn: parent
        spacing: 14
        width: Math.min(520, state.width - 32)
        TeskIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: state.kind !== "loading"
            name: state.kind === "error" ? "error" : "live_tv"
            size: 40
            color: state.kind === "error" ? "#E57373" : Qt.rgba(1, 1, 1, 0.35)
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: state.kind === "loading"
            width: 36; height: 36; radius: 18
            color: "transparent"
            border.width: 3
            border.color: "#1E88E5"
            opacity: 0.7
        }
        Text {
            objectName: "liveStateMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: state.panel ? state.panel.message : ""
            color: Qt.rgba(1, 1, 1, 0.75)
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
        Rectangle {
            id: retry
            objectName: "liveRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: state.kind === "error"
            focus: visible
            width: retryText.implicitWidth + 32
            height: 38
            radius: 8
            color: activeFocus ? "#1E88E5" : Qt.rgba(1, 1, 1, 0.1)
            Keys.onPressed: (event) => {
                if (!event.isAutoRepeat && (event.key === Qt.Key_Select || event.key === Qt.Key_Enter
                                            || event.key === Qt.Key_Return)) {
                    state.panel.retry()
                    event.accepted = true
                }
            }
            Text {
                id: retryText
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: state.panel ? state.panel.texts.retry : ""
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            MouseArea { anchors.fill: parent; onClicked: state.panel.retry() }
            BodyFocus { id: retryFocus; body: retry }
            onVisibleChanged: if (visible) retryFocus.take()
        }
    }
}
