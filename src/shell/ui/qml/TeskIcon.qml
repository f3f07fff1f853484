import QtQuick
import Tesk.Shell

// An icon drawn by its Material Design name ("play_arrow", "live_tv", ...) in the packaged
// Material Icons font, whose ligatures turn the name into its glyph. A name the font does
// not know draws no ink.
Text {
    textFormat: Text.PlainText
    property string name
    property real size: 24

    text: name
    font.family: Theme.iconFontFamily
    font.pixelSize: Math.max(1, Math.round(size))
    renderType: Text.QtRendering
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
}
