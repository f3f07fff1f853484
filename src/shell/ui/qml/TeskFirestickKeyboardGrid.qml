import QtQuick
import Tesk.Shell

// The keyboard's 4 × 10 character keys and its function row, drawn from the controller.
Column {
    id: grid
    property OnScreenKeyboardController controller
    readonly property color accent: "#4F8EF7"
    // Static functions are reachable through an instance only.
    readonly property var fnLabels: controller ? controller.functionLabels() : []
    spacing: 6

    component KeyCap: Rectangle {
        id: cap
        property string label
        property bool focused
        property color focusColor: grid.accent
        height: 40
        radius: 8
        color: focused ? focusColor : Qt.rgba(1, 1, 1, 0.08)
        border.width: focused ? 2 : 0
        border.color: Qt.lighter(focusColor, 1.3)
        Behavior on color { ColorAnimation { duration: 100 } }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: cap.label
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.bold: cap.focused
        }
    }

    Repeater {
        model: 4
        delegate: Row {
            required property int index
            readonly property int rowIndex: index
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Repeater {
                model: 10
                delegate: KeyCap {
                    required property int index
                    width: 60
                    // Re-read on every change of the layout (shift, symbols).
                    label: grid.controller.shift, grid.controller.symbols,
                           grid.controller.characterAt(rowIndex, index)
                    focused: !grid.controller.inFunctionRow && grid.controller.row === rowIndex
                             && grid.controller.col === index
                }
            }
        }
    }
    Item { width: 1; height: 2 }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        Repeater {
            model: 7
            delegate: KeyCap {
                required property int index
                width: index === 3 ? 120 : 80
                label: grid.fnLabels[index]
                focused: grid.controller.inFunctionRow && grid.controller.fnIndex === index
                focusColor: index === 6 ? "#4CAF50" : (index === 4 || index === 5) ? "#E53935" : grid.accent
            }
        }
    }
}
