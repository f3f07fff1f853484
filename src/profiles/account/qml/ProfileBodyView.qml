import QtQuick
import Tesk.Shell
import Tesk.Profiles

// The profile section's body: "¿Quién está viendo?", the profile cards and the add
// card. State and keys are in ProfileBodyPanel; the focused card grows and glows.
FocusScope {
    id: view
    objectName: "profileBody"
    property TvNavController nav
    property ShellScreen shell
    property var groupId
    readonly property ProfileBodyPanel panel: ProfileBodyPanel { nav: view.nav }

    Keys.onPressed: (event) => event.accepted = panel.keyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: (event) => event.accepted = panel.keyReleased(event.key, event.isAutoRepeat)

    Rectangle { anchors.fill: parent; color: "#05070D" }

    Column {
        anchors.centerIn: parent
        spacing: 28
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.panel.title
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 30
            font.bold: true
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.panel.subtitle
            color: Qt.rgba(1, 1, 1, 0.6)
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
        Row {
            objectName: "profileCards"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 24
            Repeater {
                model: view.panel.cards.length + 1
                delegate: Column {
                    id: card
                    required property int index
                    readonly property bool isAdd: index === view.panel.cards.length
                    readonly property var profile: isAdd ? null : view.panel.cards[index]
                    readonly property bool focused: view.panel.hasFocus && view.panel.focusedIndex === index
                    readonly property color tint: isAdd ? "#2A2D35" : profile.color
                    spacing: 10
                    width: 136
                    Item {
                        width: 136
                        height: 136
                        Rectangle {
                            anchors.centerIn: parent
                            width: card.focused ? 128 : 112
                            height: width
                            radius: 18
                            color: card.isAdd ? Qt.rgba(1, 1, 1, 0.06)
                                              : Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.9)
                            border.width: card.focused ? 3 : (card.isAdd ? 1.5 : 0)
                            border.color: card.focused ? "white" : Qt.rgba(1, 1, 1, 0.25)
                            Behavior on width { NumberAnimation { duration: 150 } }
                            Rectangle { // the glow in the profile's colour
                                visible: card.focused
                                anchors.fill: parent
                                anchors.margins: -8
                                z: -1
                                radius: 24
                                color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.35)
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: card.isAdd ? "+" : card.profile.initial
                                color: "white"
                                font.family: Theme.fontFamily
                                font.pixelSize: card.isAdd ? 56 : 52
                                font.bold: true
                            }
                        }
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 4
                        TeskIcon {
                            visible: !card.isAdd && card.profile.active
                            name: "check"
                            color: "#1E88E5"
                            size: 16
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: card.isAdd ? view.panel.addLabel : card.profile.name
                            color: card.focused ? "white" : Qt.rgba(1, 1, 1, 0.7)
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                            font.bold: card.focused
                        }
                    }
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "profileHint"
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.panel.hint
            color: Qt.rgba(1, 1, 1, 0.45)
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }
}
