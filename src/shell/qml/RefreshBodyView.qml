import QtQuick
import Tesk.Shell

// The refresh section's body: one card with an indicator, a title, a message and the
// buttons of the current phase. Driven by the D-pad through RefreshBodyPanel.
FocusScope {
    id: view
    objectName: "refreshBody"
    property TvNavController nav
    property ShellScreen shell
    property var groupId
    readonly property RefreshBodyPanel panel: RefreshBodyPanel {
        nav: view.nav
        loader: view.shell ? view.shell.loader : null
    }

    Keys.onPressed: (event) => event.accepted = panel.keyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: (event) => event.accepted = panel.keyReleased(event.key, event.isAutoRepeat)

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    Rectangle {
        objectName: "refreshCard"
        anchors.centerIn: parent
        width: Math.min(520, parent.width - 32)
        height: content.implicitHeight + 56
        radius: 12
        color: "#13151F"
        border.width: 1
        border.color: view.panel.borderColor

        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 64
            spacing: 0
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 46
                height: 46
                TeskIcon {
                    anchors.centerIn: parent
                    visible: view.panel.indicator !== "spinner"
                    name: view.panel.indicator
                    size: 40
                    color: view.panel.indicatorColor
                }
                // The spinner: an arc turning in the accent.
                Rectangle {
                    visible: view.panel.indicator === "spinner"
                    anchors.fill: parent
                    radius: 23
                    color: "transparent"
                    border.width: 3
                    border.color: Qt.rgba(0.118, 0.533, 0.898, 0.25)
                    Rectangle {
                        width: 8
                        height: 8
                        radius: 4
                        color: "#1E88E5"
                        x: 19 + 19 * Math.cos(angle)
                        y: 19 + 19 * Math.sin(angle)
                        property real angle: 0
                        NumberAnimation on angle {
                            from: 0
                            to: 2 * Math.PI
                            duration: 900
                            loops: Animation.Infinite
                            running: view.visible && view.panel.indicator === "spinner"
                        }
                    }
                }
            }
            Item { width: 1; height: 14 }
            Text {
                textFormat: Text.PlainText
                objectName: "refreshTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: view.panel.title
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.bold: true
            }
            Item { width: 1; height: 8 }
            Text {
                textFormat: Text.PlainText
                objectName: "refreshMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: view.panel.message
                color: Qt.rgba(1, 1, 1, 0.6)
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            Item { width: 1; height: view.panel.buttons.length > 0 ? 22 : 0 }
            Row {
                objectName: "refreshButtons"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                Repeater {
                    model: view.panel.buttons
                    delegate: Rectangle {
                        required property int index
                        required property var modelData
                        readonly property bool focused: index === view.panel.buttonIndex
                        width: row.implicitWidth + 40
                        height: row.implicitHeight + 24
                        radius: 10
                        color: Qt.rgba(modelData.color.r, modelData.color.g, modelData.color.b, focused ? 0.26 : 0.10)
                        border.width: focused ? 2 : 1
                        border.color: Qt.rgba(modelData.color.r, modelData.color.g, modelData.color.b,
                                              focused ? 0.95 : 0.40)
                        Behavior on color { ColorAnimation { duration: 120 } }
                        Row {
                            id: row
                            anchors.centerIn: parent
                            spacing: 8
                            TeskIcon { name: modelData.icon; size: 18; color: modelData.color }
                            Text {
                                textFormat: Text.PlainText
                                text: modelData.label
                                color: focused ? "white" : modelData.color
                                font.family: Theme.fontFamily
                                font.pixelSize: 14
                                font.bold: true
                            }
                        }
                    }
                }
            }
        }
    }
}
