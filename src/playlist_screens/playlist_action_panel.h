#pragma once

#include "content/playlists/playlist_source.h"

#include <QList>
#include <QString>

#include <optional>

namespace tesk {

// One row of the action panel: what a PlaylistAction looks like for a given source.
struct PlaylistActionItem {
    QString label; // translated
    QString icon;
    QString colour; // a theme colour name: accent, grey, amber, red
    bool disabled = false;
    std::optional<QString> secondLine; // translated
};

// The five rows, in PlaylistAction order, built afresh for `source`.
QList<PlaylistActionItem> buildPlaylistActions(const PlaylistSource &source);
// The kind of a source in one untranslated word ("M3U", "Xtream", ...).
QString playlistKindTag(PlaylistType type);

} // namespace tesk
