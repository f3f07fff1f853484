import QtQuick

// An icon of the product's icon set, drawn from a glyph of the interface font so that
// it needs no image files. Unknown names draw nothing.
Text {
    id: icon
    textFormat: Text.PlainText
    property string name
    property real size: 24

    readonly property var glyphs: ({
        "gavel": "\u2696",
        "close": "\u2715",
        "check": "\u2714",
        "home_rounded": "\u2302",
        "home_filled": "\u2302",
        "settings_rounded": "\u2699",
        "cloud_rounded": "\u2601",
        "refresh_rounded": "\u27F3",
        "movie_rounded": "\u25B6",
        "star": "\u2605",
        "menu": "\u2630",
        "search_rounded": "\u2315",
        "live_tv_rounded": "\u25A3",
        "tv_rounded": "\u25AD",
        "radio_rounded": "\u25CE",
        "person_rounded": "\u263A",
        "grid": "\u25A6",
        "new_releases": "\u2726",
        "history": "\u21BA",
        "bookmark": "\u2691",
        "link": "\u260D",
        "add": "\u002B",
        "error": "\u0021",
        "play": "\u25B6",
        "schedule": "\u25F7",
        "warning": "\u26A0"
    })

    text: glyphs[name] !== undefined ? glyphs[name] : ""
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
}
