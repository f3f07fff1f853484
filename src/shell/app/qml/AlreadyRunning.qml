import QtQuick

// What a second start on a profile in use shows before it ends: one line, in the
// user's language. Any key ends it at once.
Rectangle {
    id: notice
    objectName: "alreadyRunning"
    property string message
    signal dismissed()

    color: "#05070D"
    focus: true
    Keys.onPressed: (event) => {
        event.accepted = true
        notice.dismissed()
    }

    Text {
        anchors.centerIn: parent
        width: parent.width * 0.8
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 28
        text: notice.message
    }
}
