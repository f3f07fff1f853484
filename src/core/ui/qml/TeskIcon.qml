import QtQuick

// An icon of the product's icon set, drawn from a glyph of the interface font so that
// it needs no image files. Unknown names draw nothing.
Text {
    id: icon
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
        "menu": "\u2630"
    })

    text: glyphs[name] !== undefined ? glyphs[name] : ""
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
}
