import QtQuick
import Tesk.Shell

// A coloured box in place of a poster: the colour at 25 % with a 40 % border, and the
// first letter of the title ("?" without a title) in the colour.
Rectangle {
    id: fallback
    property string title
    property color accent: "#37474F"
    readonly property string initial: title.length > 0 ? title.charAt(0).toUpperCase() : "?"
    color: Qt.rgba(accent.r, accent.g, accent.b, 0.25)
    border.width: 1
    border.color: Qt.rgba(accent.r, accent.g, accent.b, 0.40)
    radius: 6
    Text {
        objectName: "posterFallbackInitial"
        anchors.centerIn: parent
        text: fallback.initial
        textFormat: Text.PlainText
        color: fallback.accent
        font.family: Theme.fontFamily
        font.pixelSize: Math.max(1, Math.round(fallback.height * 0.3))
        font.weight: Font.Bold
    }
}
