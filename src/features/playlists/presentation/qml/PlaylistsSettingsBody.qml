import QtQuick
import Tesk.Shell
import Tesk.Playlists

// The settings section's body in the shell: the "My lists" cards. Left and Back give
// the focus back to the menu; OK opens the playlist manager page.
FocusScope {
    id: body
    objectName: "playlistsSettingsBody"
    property TvNavController nav
    property ShellScreen shell
    property var groupId

    PlaylistsSettingsSection {
        id: section
        onExitToMenu: if (body.nav) body.nav.exitToMenu()
    }

    PlaylistsSettingsCards {
        anchors.fill: parent
        focus: true
        controller: section
    }
}
