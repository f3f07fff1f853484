import QtQuick
import Tesk.Player

// Where the live engine's one video output is shown: borrowed while this area is
// `active`, handed back before it goes. `pictureMode` is MpvVideoItem's.
Item {
    id: area
    property LiveChannelPlayer player
    property int pictureMode: MpvVideoItem.Fit
    property bool active: true

    function sync() {
        if (!player)
            return
        if (active)
            player.borrowVideo(area, pictureMode)
        else
            player.returnVideo(area)
    }
    onActiveChanged: sync()
    Component.onCompleted: sync()
    Component.onDestruction: if (player) player.returnVideo(area)
}
