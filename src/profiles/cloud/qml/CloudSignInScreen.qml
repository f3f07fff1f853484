import QtQuick
import Tesk.Shell
import Tesk.Profiles

// The cloud account's sign-in page. State, texts and keys: CloudSignInScreen.
FocusScope {
    id: page
    objectName: "cloudSignInScreen"
    property CloudSignInScreen controller
    readonly property var texts: controller ? controller.texts : ({})
    readonly property var rowIds: controller ? controller.rows : []

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: (event) => {
        if (!controller)
            return
        if (controller.keyPressed(event.key, event.isAutoRepeat))
            event.accepted = true
        else if (event.key === Qt.Key_Backspace)
            event.accepted = controller.backspace()
        else if (event.text.length > 0)
            event.accepted = controller.textTyped(event.text)
    }
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    function focusedId() { return controller ? rowIds[controller.focusRow] : "" }

    Rectangle { anchors.fill: parent; color: "black" }

    // The app bar.
    Rectangle {
        id: appBar
        width: parent.width
        height: 64
        color: "#0E0F12"
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            x: 28
            text: page.texts.title || ""
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.weight: Font.Bold
        }
    }

    Flickable {
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(480, parent.width - 48)
        contentHeight: form.height + 64
        clip: true

        Column {
            id: form
            y: 32
            width: parent.width
            spacing: 16

            // The mode switch.
            Rectangle {
                objectName: "signInModeSwitch"
                width: parent.width
                height: 52
                radius: 26
                color: Qt.rgba(1, 1, 1, 0.06)
                border.width: page.focusedId() === "mode" ? 2 : 0
                border.color: "#3B82F6"
                Row {
                    anchors.fill: parent
                    anchors.margins: 4
                    Repeater {
                        model: [
                            { "label": page.texts.passwordMode || "", "icon": "lock" },
                            { "label": page.texts.otpMode || "", "icon": "dialpad" }
                        ]
                        delegate: Rectangle {
                            required property int index
                            required property var modelData
                            width: parent.width / 2
                            height: parent.height
                            radius: height / 2
                            color: page.controller && page.controller.mode === index ? "#3B82F6" : "transparent"
                            Row {
                                anchors.centerIn: parent
                                spacing: 8
                                TeskIcon { name: modelData.icon; size: 18; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                                Text {
                                    textFormat: Text.PlainText
                                    text: modelData.label
                                    color: "white"
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 16
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                            MouseArea { anchors.fill: parent; onClicked: page.controller.chooseMode(index) }
                        }
                    }
                }
            }

            Text {
                visible: page.controller !== null && page.controller.mode === 1 && page.controller.step === 1
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: page.texts.codeSentTo || ""
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 16
            }

            Repeater {
                model: page.rowIds
                delegate: Loader {
                    required property int index
                    required property string modelData
                    width: form.width
                    active: modelData !== "mode"
                    visible: active
                    sourceComponent: modelData === "submit" ? primaryButton
                                   : modelData === "resend" ? textButton : field
                    property int rowIndex: index
                    property string rowId: modelData
                }
            }

            Text {
                objectName: "signInError"
                visible: text !== ""
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: page.controller ? page.controller.error : ""
                color: "#FF6B6B"
                font.family: Theme.fontFamily
                font.pixelSize: 15
            }
        }
    }

    Component {
        id: field
        Rectangle {
            readonly property string rowId: parent ? parent.rowId : ""
            readonly property int rowIndex: parent ? parent.rowIndex : -1
            readonly property bool focused: page.controller && page.controller.focusRow === rowIndex
            readonly property string value: !page.controller ? ""
                                           : rowId === "email" ? page.controller.email
                                           : rowId === "code" ? page.controller.code
                                           : "\u2022".repeat(page.controller.passwordLength)
            objectName: "signInField_" + rowId
            height: rowId === "code" ? 72 : 56
            radius: 12
            color: Qt.rgba(1, 1, 1, 0.06)
            border.width: focused ? 2 : 1
            border.color: focused ? "#3B82F6" : Qt.rgba(1, 1, 1, 0.15)
            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 16
                spacing: 12
                TeskIcon {
                    visible: rowId !== "code"
                    name: rowId === "email" ? "mail" : "lock"
                    size: 20
                    color: Theme.textMuted
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                x: rowId === "code" ? 0 : 52
                width: rowId === "code" ? parent.width : parent.width - 68
                horizontalAlignment: rowId === "code" ? Text.AlignHCenter : Text.AlignLeft
                elide: Text.ElideLeft
                text: parent.value !== "" ? parent.value
                      : rowId === "email" ? (page.texts.emailHint || "")
                      : rowId === "code" ? (page.texts.codeHint || "") : (page.texts.passwordHint || "")
                color: parent.value !== "" ? "white" : Theme.textFaint
                font.family: Theme.fontFamily
                font.pixelSize: rowId === "code" ? 30 : 17
                font.letterSpacing: rowId === "code" ? 8 : 0
            }
            MouseArea { anchors.fill: parent; onClicked: page.controller.tapRow(parent.rowIndex) }
        }
    }

    Component {
        id: primaryButton
        Rectangle {
            readonly property int rowIndex: parent ? parent.rowIndex : -1
            readonly property bool focused: page.controller && page.controller.focusRow === rowIndex
            readonly property bool busy: page.controller && page.controller.busy
            objectName: "signInSubmit"
            height: 52
            radius: 12
            color: busy ? Qt.rgba(0.23, 0.51, 0.96, 0.5) : "#3B82F6"
            border.width: focused ? 3 : 0
            border.color: "white"
            Row {
                anchors.centerIn: parent
                spacing: 10
                TeskIcon {
                    visible: !parent.parent.busy
                    name: !page.controller ? "" : page.controller.mode === 0 ? "input"
                          : page.controller.step === 0 ? "send" : "check"
                    size: 20
                    color: "white"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Rectangle {
                    visible: parent.parent.busy
                    width: 18; height: 18; radius: 9
                    color: "transparent"
                    border.width: 3
                    border.color: Qt.rgba(1, 1, 1, 0.6)
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    textFormat: Text.PlainText
                    text: !page.controller ? "" : page.controller.mode === 0 ? (page.texts.signIn || "")
                          : page.controller.step === 0 ? (page.texts.sendCode || "") : (page.texts.verify || "")
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            MouseArea { anchors.fill: parent; enabled: !parent.busy; onClicked: page.controller.tapRow(parent.rowIndex) }
        }
    }

    Component {
        id: textButton
        Item {
            readonly property int rowIndex: parent ? parent.rowIndex : -1
            readonly property bool focused: page.controller && page.controller.focusRow === rowIndex
            height: 40
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: page.texts.resend || ""
                color: page.controller && page.controller.busy ? Theme.textFaint : "#3B82F6"
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.underline: parent.focused
            }
            MouseArea { anchors.fill: parent; onClicked: page.controller.tapRow(parent.rowIndex) }
        }
    }

    // The on-screen keyboard over the form while a field is edited.
    Loader {
        anchors.fill: parent
        active: !!page.controller && page.controller.editingRow >= 0
        sourceComponent: TeskFirestickKeyboardOverlay {
            objectName: "signInKeyboard"
            controller: page.controller.keyboard
            title: page.texts.title || ""
            placeholder: page.controller.editingHint
            hint: page.texts.keyboardHint || ""
            iconName: ""
            masked: page.controller.editingMasked
        }
    }
}
