import QtQuick
import Tesk.Shell

// The single-choice dialog: a title over a column of options, one highlighted.
// All state and keys are in DPadOptionDialogController.
FocusScope {
    id: dialog
    property DPadOptionDialogController controller

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    // A tap outside the dialog closes it without a choice.
    MouseArea {
        anchors.fill: parent
        onClicked: if (dialog.controller) dialog.controller.dismiss()
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.54)
    }

    Rectangle {
        id: box
        anchors.centerIn: parent
        width: content.width + 48
        height: content.height + 48
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.94)
        border.color: Qt.rgba(1, 1, 1, 0.08)

        MouseArea { anchors.fill: parent } // taps on the dialog itself do not dismiss it

        Column {
            id: content
            anchors.centerIn: parent
            width: 320
            spacing: 16

            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: dialog.controller ? dialog.controller.title : ""
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 18
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }

            Column {
                width: parent.width
                spacing: 6
                Repeater {
                    model: dialog.controller ? dialog.controller.labels : []
                    delegate: Rectangle {
                        id: row
                        required property int index
                        required property string modelData
                        readonly property bool highlighted: dialog.controller && dialog.controller.index === index
                        width: parent.width
                        height: 48
                        radius: 8
                        color: highlighted ? Qt.rgba(0x4F / 255, 0x8E / 255, 0xF7 / 255, 0.20) : "transparent"
                        border.width: highlighted ? 1.5 : 1
                        border.color: highlighted ? "#4F8EF7" : Qt.rgba(1, 1, 1, 0.12)
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.left: parent.left
                            anchors.leftMargin: 16
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            text: row.modelData
                            elide: Text.ElideRight
                            color: row.highlighted ? "#4F8EF7" : Qt.rgba(1, 1, 1, 0.70)
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                            font.bold: row.highlighted
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: dialog.controller.choose(row.index)
                        }
                    }
                }
            }
        }
    }
}
