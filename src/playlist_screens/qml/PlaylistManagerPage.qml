import QtQuick
import Tesk.Shell

// The playlist manager page. Everything it shows comes from PlaylistManagerScreen; the
// view only draws and forwards keys, a real keyboard's characters and taps.
FocusScope {
    id: page
    property var controller
    readonly property var texts: controller ? controller.texts : ({})
    readonly property int rowCount: controller ? controller.rows.length : 0

    focus: true
    Component.onCompleted: {
        forceActiveFocus()
        Qt.callLater(() => { if (page.controller) page.controller.firstFrameShown() })
    }
    Keys.onPressed: (event) => {
        if (!controller)
            return
        if (controller.keyPressed(event.key, event.isAutoRepeat)) {
            event.accepted = true
        } else if (controller.editingInput >= 0 && event.key === Qt.Key_Backspace) {
            event.accepted = controller.backspace()
        } else if (controller.editingInput >= 0 && event.text.length > 0) {
            event.accepted = controller.textTyped(event.text)
        }
    }
    Keys.onReleased: (event) => event.accepted = controller ? controller.keyReleased(event.key, event.isAutoRepeat) : false

    Rectangle { anchors.fill: parent; color: Theme.scaffoldBackground }

    // The list view, always drawn; dimmed under the panel and the form.
    Item {
        id: listView
        anchors.fill: parent
        anchors.margins: 32
        opacity: page.controller && page.controller.mode !== 0 ? 0.3 : 1
        Behavior on opacity { NumberAnimation { duration: 150 } }

        Row {
            id: header
            spacing: 16
            width: parent.width
            Rectangle {
                width: 48; height: 48; radius: 12
                color: Qt.rgba(0.23, 0.51, 0.96, 0.2)
                TeskIcon { anchors.centerIn: parent; name: "playlist_play"; size: 26; color: "white" }
            }
            Column {
                Text { textFormat: Text.PlainText; text: page.texts.title || ""; color: "white"; font.family: Theme.fontFamily; font.pixelSize: 24; font.weight: Font.Bold }
                Text { textFormat: Text.PlainText; text: page.texts.count || ""; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: 14 }
            }
        }
        // The loader's state: success, error, loading, else information.
        Row {
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 8
            readonly property int state: page.controller ? page.controller.loaderState : 0
            TeskIcon {
                name: parent.state === 2 ? "check_circle" : parent.state === 4 ? "error" : parent.state === 1 ? "sync" : "info"
                color: parent.state === 2 ? "#22C55E" : parent.state === 4 ? "#EF4444" : parent.state === 1 ? "#3B82F6" : "#9CA3AF"
                size: 18
            }
            Text { textFormat: Text.PlainText; text: page.controller ? page.controller.statusLabel : ""; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: 14 }
        }
        Rectangle { id: divider; anchors.top: header.bottom; anchors.topMargin: 16; width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.1) }

        TeskIcon {
            anchors.centerIn: parent
            visible: page.controller && page.controller.isLoading
            name: "sync"; color: "white"; size: 32
        }
        Flickable {
            anchors.top: divider.bottom
            anchors.topMargin: 16
            anchors.bottom: hintLine.top
            width: parent.width
            contentHeight: body.height
            clip: true
            visible: !(page.controller && page.controller.isLoading)
            Column {
                id: body
                width: parent.width
                spacing: 8

                ListButton {
                    icon: "add"
                    label: page.texts.add || ""
                    focused: page.controller && page.controller.listFocus === 0
                    onTapped: page.controller.tapAddButton()
                }
                Repeater {
                    model: page.controller ? page.controller.rows : []
                    delegate: Rectangle {
                        id: sourceRow
                        required property int index
                        required property var modelData
                        readonly property bool focused: page.controller && page.controller.listFocus === index + 1
                        width: body.width; height: sourceRow.modelData.note ? 80 : 64; radius: 10
                        color: focused ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(1, 1, 1, 0.04)
                        border.color: focused ? "#3B82F6" : "transparent"
                        MouseArea { anchors.fill: parent; onClicked: page.controller.tapRow(sourceRow.index) }
                        Rectangle {
                            id: tile
                            x: 12; anchors.verticalCenter: parent.verticalCenter
                            width: 40; height: 40; radius: 8; color: Qt.rgba(1, 1, 1, 0.08)
                            TeskIcon { objectName: "rowKindIcon"; anchors.centerIn: parent; name: sourceRow.modelData.icon; color: "white"; size: 22 }
                            Rectangle {
                                width: 10; height: 10; radius: 5
                                anchors.right: parent.right; anchors.bottom: parent.bottom
                                color: sourceRow.modelData.enabled ? "#22C55E" : "#6B7280"
                            }
                        }
                        Column {
                            anchors.left: tile.right; anchors.leftMargin: 12
                            anchors.right: chevron.left; anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            Row {
                                width: parent.width
                                spacing: 8
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "rowName"
                                    width: Math.min(implicitWidth, parent.width - 120)
                                    text: sourceRow.modelData.name
                                    elide: Text.ElideRight
                                    color: "white"; font.family: Theme.fontFamily; font.pixelSize: 16
                                    font.weight: sourceRow.focused ? Font.Bold : Font.Normal
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    visible: sourceRow.modelData.isDefault
                                    text: page.texts.defaultTag || ""
                                    color: "#F59E0B"; font.family: Theme.fontFamily; font.pixelSize: 12
                                }
                            }
                            Row {
                                width: parent.width
                                spacing: 8
                                Text { textFormat: Text.PlainText; text: sourceRow.modelData.kind; color: "#93C5FD"; font.family: Theme.fontFamily; font.pixelSize: 12 }
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "rowAddress"
                                    width: Math.min(implicitWidth, parent.width - 120)
                                    text: sourceRow.modelData.address
                                    elide: Text.ElideRight
                                    color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: 12
                                }
                                TeskIcon { visible: sourceRow.modelData.hasGuide; name: "live_tv"; size: 14; color: Theme.textMuted }
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "rowNote"
                                visible: text !== ""
                                width: parent.width
                                text: sourceRow.modelData.note || ""
                                elide: Text.ElideRight
                                color: "#F59E0B"; font.family: Theme.fontFamily; font.pixelSize: 12
                            }
                        }
                        TeskIcon { id: chevron; anchors.right: parent.right; anchors.rightMargin: 12; anchors.verticalCenter: parent.verticalCenter; name: "chevron_right"; color: Theme.textMuted; size: 24 }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    visible: page.rowCount === 0
                    width: body.width
                    horizontalAlignment: Text.AlignHCenter
                    text: page.texts.empty || ""
                    color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: 14
                }
                ListButton {
                    icon: page.controller && page.controller.loaderState === 1 ? "hourglass_empty" : "refresh"
                    label: page.controller ? page.controller.statusLabel : ""
                    focused: page.controller && page.controller.listFocus === page.rowCount + 1
                    onTapped: page.controller.tapRefresh()
                }
                Text {
                    textFormat: Text.PlainText
                    topPadding: 16
                    text: page.texts.moreSources || ""
                    color: Theme.textFaint; font.family: Theme.fontFamily; font.pixelSize: 12; font.weight: Font.DemiBold
                }
                Row {
                    spacing: 12
                    Repeater {
                        model: [{ icon: "tv", label: "Stalker / MAG" }, { icon: "smart_display", label: "YouTube" }, { icon: "videocam", label: "Vimeo" }]
                        delegate: Rectangle {
                            required property var modelData
                            width: chip.width + 24; height: 36; radius: 18
                            color: Qt.rgba(1, 1, 1, 0.05)
                            Row {
                                id: chip
                                anchors.centerIn: parent
                                spacing: 6
                                TeskIcon { anchors.verticalCenter: parent.verticalCenter; name: modelData.icon; size: 16; color: Theme.textMuted }
                                Text { textFormat: Text.PlainText; text: modelData.label; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: 13 }
                                Text { textFormat: Text.PlainText; text: "Pronto"; color: "#F59E0B"; font.family: Theme.fontFamily; font.pixelSize: 11 }
                            }
                        }
                    }
                }
            }
        }
        Text {
            id: hintLine
            textFormat: Text.PlainText
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.texts.hint || ""
            color: Theme.textFaint; font.family: Theme.fontFamily; font.pixelSize: 13
        }
    }

    // The banner of list mode.
    Rectangle {
        visible: page.controller && page.controller.mode === 0 && page.controller.message.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 72
        width: bannerText.implicitWidth + 56; height: 44; radius: 22
        color: Qt.rgba(0.1, 0.1, 0.12, 0.95)
        border.color: "#F59E0B"
        Row {
            id: bannerText
            anchors.centerIn: parent
            spacing: 8
            TeskIcon { anchors.verticalCenter: parent.verticalCenter; name: "warning"; size: 18; color: "#F59E0B" }
            Text {
                textFormat: Text.PlainText
                text: page.controller ? page.controller.message : ""
                color: "white"; font.family: Theme.fontFamily; font.pixelSize: 14
            }
        }
    }

    // Scrim of the action and form modes; a tap closes the panel or the form.
    Rectangle {
        anchors.fill: parent
        visible: page.controller && page.controller.mode !== 0
        color: Qt.rgba(0, 0, 0, 0.6)
        MouseArea { anchors.fill: parent; onClicked: page.controller.tapScrim() }
    }
    PlaylistActionCard {
        anchors.centerIn: parent
        visible: page.controller && page.controller.mode === 1
        controller: page.controller
    }
    AddEditPlaylistForm {
        anchors.fill: parent
        visible: page.controller && page.controller.mode === 2
        controller: page.controller
    }
    // The on-screen keyboard over the form while one of its inputs is edited; it gets
    // its keys through the controller like the rest of the page.
    Loader {
        anchors.fill: parent
        active: !!page.controller && !!page.controller.keyboard && page.controller.editingInput >= 0
        sourceComponent: TeskFirestickKeyboardOverlay {
            objectName: "playlistKeyboard"
            controller: page.controller.keyboard
            title: page.controller.editingLabel
            placeholder: page.controller.editingHint
            hint: "OK types the key  \u00B7  \u2713 OK or Back to finish"
            iconName: ""
            masked: page.controller.editingHidden
        }
    }

    component ListButton: Rectangle {
        id: button
        property string icon
        property string label
        property bool focused
        signal tapped()
        width: parent ? parent.width : 0; height: 52; radius: 10
        color: focused ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(1, 1, 1, 0.04)
        border.color: focused ? "#3B82F6" : "transparent"
        MouseArea { anchors.fill: parent; onClicked: button.tapped() }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 16; spacing: 12
            TeskIcon { anchors.verticalCenter: parent.verticalCenter; name: button.icon; color: "white"; size: 22 }
            Text { textFormat: Text.PlainText; text: button.label; color: "white"; font.family: Theme.fontFamily; font.pixelSize: 16 }
        }
    }
}
