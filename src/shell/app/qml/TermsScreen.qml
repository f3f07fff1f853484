import QtQuick
import Tesk.Shell

// The terms of use, in Spanish and English, with Exit and Accept. State and keys are
// in TermsScreenController; this view draws them and animates the scrolling.
FocusScope {
    id: screen
    objectName: "termsScreen"
    property TermsScreenController controller

    focus: true
    Keys.onPressed: (event) => event.accepted = controller ? controller.keyPressed(event.key, event.isAutoRepeat) : false
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    component TermsButton: Rectangle {
        id: button
        property string label
        property string iconName
        property color fill
        property bool focused
        signal tapped()

        width: Math.max(200, content.implicitWidth + 48)
        height: 48
        radius: 12
        color: focused ? fill : "#161B28"
        border.width: focused ? 2 : 1
        border.color: focused ? "white" : Qt.rgba(1, 1, 1, 0.14)
        Behavior on color { ColorAnimation { duration: 120 } }
        Behavior on border.color { ColorAnimation { duration: 120 } }

        // The glow around the focused button.
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.margins: -6
            radius: button.radius + 6
            color: button.fill
            opacity: button.focused ? 0.35 : 0
            Behavior on opacity { NumberAnimation { duration: 120 } }
        }

        Row {
            id: content
            anchors.centerIn: parent
            spacing: 10
            TeskIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: button.iconName
                size: 18
                color: button.focused ? "white" : Qt.rgba(1, 1, 1, 0.70)
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: button.label
                color: button.focused ? "white" : Qt.rgba(1, 1, 1, 0.70)
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.bold: button.focused
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: button.tapped()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "#0A0C12"
    }

    Item {
        anchors.fill: parent
        anchors.leftMargin: 56
        anchors.rightMargin: 56
        anchors.topMargin: 36
        anchors.bottomMargin: 18

        Row {
            id: titleRow
            spacing: 12
            TeskIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "gavel"
                size: 26
                color: Theme.primary
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: screen.controller ? screen.controller.title : ""
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 22
                font.bold: true
            }
        }

        Text {
            id: versionLine
            textFormat: Text.PlainText
            anchors.top: titleRow.bottom
            anchors.topMargin: 6
            text: screen.controller ? screen.controller.versionLine : ""
            color: Qt.rgba(1, 1, 1, 0.45)
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }

        Rectangle {
            id: panel
            anchors.top: versionLine.bottom
            anchors.topMargin: 16
            anchors.bottom: buttons.top
            anchors.bottomMargin: 20
            anchors.left: parent.left
            anchors.right: parent.right
            radius: 14
            color: "#121623"
            border.color: Qt.rgba(1, 1, 1, 0.07)

            Flickable {
                id: flick
                objectName: "termsText"
                anchors.fill: parent
                anchors.margins: 22
                clip: true
                contentWidth: width
                contentHeight: textColumn.height
                boundsBehavior: Flickable.StopAtBounds
                onMovementEnded: if (screen.controller) screen.controller.scrolledTo(contentY)

                Column {
                    id: textColumn
                    width: flick.width

                    component SectionLabel: Text {
                        textFormat: Text.PlainText
                        color: Theme.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        font.bold: true
                        font.letterSpacing: 1.2
                        bottomPadding: 8
                    }
                    component ClauseText: Text {
                        textFormat: Text.PlainText
                        width: textColumn.width
                        color: Qt.rgba(1, 1, 1, 0.82)
                        font.family: Theme.fontFamily
                        // 13.5 logical pixels: pixel sizes are whole numbers, point sizes are not.
                        font.pointSize: 13.5 * 72 / 96
                        // Lines 1.45 times the font size apart (a proportional line height
                        // would scale the font's own, taller, line spacing).
                        lineHeightMode: Text.FixedHeight
                        lineHeight: 13.5 * 1.45
                        wrapMode: Text.Wrap
                    }

                    SectionLabel { text: "ESPAÑOL" }
                    ClauseText { text: screen.controller ? screen.controller.spanishText : "" }
                    Item { width: 1; height: 24 }
                    SectionLabel { text: "ENGLISH" }
                    ClauseText { text: screen.controller ? screen.controller.englishText : "" }
                }
            }

            Binding {
                target: screen.controller
                property: "scrollRange"
                value: Math.max(0, flick.contentHeight - flick.height)
                when: screen.controller !== null
            }
        }

        NumberAnimation {
            id: scrollAnimation
            target: flick
            property: "contentY"
            duration: 130
            easing.type: Easing.OutCubic
        }
        Connections {
            target: screen.controller
            function onScrollTargetChanged() {
                scrollAnimation.stop()
                scrollAnimation.to = screen.controller.scrollTarget
                scrollAnimation.start()
            }
        }

        Row {
            id: buttons
            anchors.bottom: hint.top
            anchors.bottomMargin: 14
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 18
            TermsButton {
                objectName: "exitButton"
                label: screen.controller ? screen.controller.exitLabel : ""
                iconName: "close"
                fill: "#E53935"
                focused: screen.controller !== null && screen.controller.focusedButton === TermsScreenController.ExitButton
                onTapped: screen.controller.tapExit()
            }
            TermsButton {
                objectName: "acceptButton"
                label: screen.controller ? screen.controller.acceptLabel : ""
                iconName: "check"
                fill: "#2E7D32"
                focused: screen.controller !== null && screen.controller.focusedButton === TermsScreenController.AcceptButton
                onTapped: screen.controller.tapAccept()
            }
        }

        Text {
            id: hint
            textFormat: Text.PlainText
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            text: screen.controller ? screen.controller.hint : ""
            color: Qt.rgba(1, 1, 1, 0.35)
            font.family: Theme.fontFamily
            font.pixelSize: 11
        }
    }
}
