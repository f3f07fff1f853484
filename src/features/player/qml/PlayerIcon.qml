import QtQuick

// An icon of the players, drawn from a glyph (the interface font, else the system's
// fonts through fontconfig), so that it needs no image files. Unknown names draw nothing.
Text {
    textFormat: Text.PlainText
    property string name
    property real size: 24

    readonly property var glyphs: ({
        "play": "\u25B6", "pause": "\u23F8", "skip_previous": "\u23EE", "skip_next": "\u23ED",
        "replay_10": "\u21BA", "forward_10": "\u21BB", "equalizer": "\u2261", "closed_caption": "\u33C4",
        "aspect_ratio": "\u25AD", "sync_alt": "\u21C4", "bedtime": "\u263E", "record": "\u25CF",
        "stop_circle": "\u25A0", "star": "\u2605", "back": "\u2190", "down": "\u2193", "up": "\u2191",
        "radio": "\u{1F4FB}", "wifi_off": "\u26A0", "error": "\u26A0", "fast_forward": "\u23E9",
        "fast_rewind": "\u23EA", "fullscreen": "\u2922", "live_tv": "\u{1F4FA}", "signal": "\u{1F4F6}",
        "video_off": "\u2298", "check": "\u2714", "dot": "\u25CF"
    })

    text: glyphs[name] !== undefined ? glyphs[name] : ""
    font.pixelSize: Math.max(1, Math.round(size * 0.8))
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
}
