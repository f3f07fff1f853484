import QtQuick
import Tesk.Shell
import Tesk.Profiles

// The expiry pill of the shell's status row: nothing while no list expires within a
// week. A change between urgent and not urgent fades its colour over 300 ms.
Item {
    id: badge
    objectName: "expiryBadge"
    ExpiryNotificationBadge { id: expiry }
    readonly property bool shown: expiry.shown
    property color tone: expiry.colour
    Behavior on tone { ColorAnimation { duration: 300 } }

    implicitWidth: shown ? pill.width : 0
    implicitHeight: shown ? pill.height : 0
    visible: shown

    Rectangle {
        id: pill
        width: content.implicitWidth + 20
        height: 28
        radius: 14
        color: Qt.rgba(badge.tone.r, badge.tone.g, badge.tone.b, 0.14)
        border.width: 1
        border.color: badge.tone
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 6
            TeskIcon { anchors.verticalCenter: parent.verticalCenter; name: expiry.icon; size: 16; color: badge.tone }
            Text {
                objectName: "expiryBadgeText"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: expiry.text
                color: badge.tone
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "expiryBadgeDetail"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: expiry.detail
                color: Qt.lighter(badge.tone, 1.35)
                opacity: 0.85
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
    }
}
