import QtQuick

// A 5 px bar with rounded ends, filled in the accent colour up to `fraction`.
Rectangle {
    property real fraction: 0
    height: 5
    radius: 2.5
    color: Qt.rgba(1, 1, 1, 0.22)
    Rectangle {
        objectName: "seekFill"
        width: parent.width * parent.fraction
        height: parent.height
        radius: parent.radius
        color: "#4F8EF7"
    }
}
