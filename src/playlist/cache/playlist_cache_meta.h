#pragma once

#include "content/models/content_library.h"
#include "content/network/http_probe_result.h"
#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tesk {

// What the playlist cache remembers of the last save of one playlist: the content
// hash, when it was first and last saved (or checked against the server), the size of
// the library file and the change probe of the download.
struct PlaylistCacheMeta {
    QString playlistId;
    QString hash;        // "" when the record has none
    QDateTime createdAt; // 1970-01-01 UTC when missing
    QDateTime updatedAt;
    std::optional<qint64> fileBytes;
    std::optional<HttpProbeResult> remoteProbe;

    // The stored record of `playlistId`; none when a member has the wrong type.
    static std::optional<PlaylistCacheMeta> fromPrefs(const QString &playlistId, const Json &object);

    // Four hours or more since the last save or check (whole hours above 3).
    bool isStale() const;
    // Less than 30 whole minutes since the last save or check.
    bool isWithinMinRefreshWindow() const;
    bool shouldCheckRemote() const { return isStale() && !isWithinMinRefreshWindow(); }

private:
    qint64 elapsedMs() const;
};

// A full library read back from the cache.
struct PlaylistCacheEntry {
    ContentLibrary library;
};

// The first groups of each list (90 channel, 120 movie, 120 series, 90 radio and 90
// game groups) with their first 8 items: what a warm start shows before anything
// large is decoded.
ContentLibrary buildPreviewLibrary(const ContentLibrary &library);

} // namespace tesk
