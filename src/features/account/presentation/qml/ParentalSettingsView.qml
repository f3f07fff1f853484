import QtQuick
import Tesk.Shell
import Tesk.Profiles

// One page of the parental settings: the generic settings list over the page's rows.
FocusScope {
    id: page
    objectName: "parentalSettingsView"
    property ParentalSettingsPage controller

    focus: true
    Component.onCompleted: list.forceActiveFocus()

    TvSettingsPage {
        id: list
        anchors.fill: parent
        focus: true
        controller: page.controller ? page.controller.list : null
    }
}
