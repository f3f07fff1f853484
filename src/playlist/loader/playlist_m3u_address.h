#pragma once

#include "content/playlists/playlist_source.h"

#include <QString>

#include <optional>

namespace tesk {

// Where the M3U text of a playlist is downloaded from.
class PlaylistM3uAddress {
public:
    // An M3U list's address, or an Xtream Codes panel's export; none for every other
    // kind (a media server's user and password never go into an address).
    static std::optional<QString> of(const PlaylistSource &playlist);
};

} // namespace tesk
