#pragma once

#include "content/playlists/playlist_expiry_info.h"
#include "content/playlists/playlist_source.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// Finds when a playlist's subscription ends, from the best source there is: the
// panel's account interface (of an Xtream Codes playlist, or of the panel behind an
// M3U export address), then a date in the address, in the list's header, or in the
// panel's own export address.
class PlaylistExpiryResolver {
public:
    // Never none: without any date the record says so (source unknown).
    static QCoro::Task<PlaylistExpiryInfo> resolve(PlaylistSource playlist, std::optional<QString> m3uContent,
                                                   std::optional<QString> m3uUrl);
};

} // namespace tesk
