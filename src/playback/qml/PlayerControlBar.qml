import QtQuick
import Tesk.Shell

// The centred row of player buttons: one button per action, the focused one drawn
// larger in the accent colour with its underline and name; the others show only their
// icon. An index outside the list focuses none.
Row {
    id: bar
    property var actions: []
    property int focusIndex: -1

    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined

    Repeater {
        model: bar.actions
        delegate: Item {
            id: button
            required property var modelData
            required property int index
            readonly property bool focused: index === bar.focusIndex
            objectName: "control_" + modelData.id
            width: Math.max(50, labelText.implicitWidth) + 30
            height: 50 + 4 + 3 + 5 + 14

            Item {
                id: iconBox
                width: parent.width
                height: 50
                TeskIcon {
                    anchors.centerIn: parent
                    name: button.modelData.icon
                    size: button.focused ? (button.modelData.primary ? 44 : 34) : (button.modelData.primary ? 38 : 30)
                    color: button.focused ? "#4F8EF7" : Qt.rgba(1, 1, 1, 0.55)
                    scale: button.focused ? 1.0 : 0.92
                    Behavior on scale { NumberAnimation { duration: 130 } }
                }
            }
            Rectangle {
                objectName: "underline"
                y: 54
                anchors.horizontalCenter: parent.horizontalCenter
                height: 3
                width: button.focused ? 22 : 0
                color: "#4F8EF7"
                Behavior on width { NumberAnimation { duration: 130 } }
            }
            Text {
                id: labelText
                textFormat: Text.PlainText
                y: 62
                height: 14
                anchors.horizontalCenter: parent.horizontalCenter
                text: button.focused ? button.modelData.label : ""
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
        }
    }
}
