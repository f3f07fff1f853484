import QtQuick
import Tesk.Shell
import Tesk.Screens

// A channel's logo through the logo store (the address is already limited to http,
// https and inline images); the television placeholder when there is none.
Item {
    id: logo
    property string url
    property real size: 40
    width: size
    height: size
    TeskIcon {
        anchors.centerIn: parent
        visible: logo.url === ""
        name: "live_tv"
        size: logo.size * 0.6
        color: Qt.rgba(1, 1, 1, 0.3)
    }
    TeskLogo {
        visible: logo.url !== ""
        url: logo.url
        size: logo.size
    }
}
