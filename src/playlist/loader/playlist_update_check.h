#pragma once

#include "playlist/loader/playlist_section_deltas.h"

#include <QDateTime>

#include <optional>

namespace tesk {

enum class PlaylistUpdateStatus { upToDate, updateAvailable, unknown, notApplicable };

// The answer of an update check of the active playlist.
struct PlaylistUpdateCheck {
    PlaylistUpdateStatus status = PlaylistUpdateStatus::unknown;
    std::optional<QDateTime> lastUpdated;  // the stored baseline's time, else the cache's last save
    std::optional<qint64> previousBytes;   // length known from before
    std::optional<qint64> remoteBytes;     // length the server reports now
    std::optional<PlaylistSectionDeltas> deltas; // counts of a downloaded changed list
};

} // namespace tesk
