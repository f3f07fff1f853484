#pragma once

#include "content/sources/downloaded_body.h"
#include "playlist/loader/playlist_load_context.h"
#include "playlist/loader/playlist_update_check.h"

namespace tesk {

// Answers whether the active playlist has an update on its server: from a HEAD probe
// against the stored baseline, and when that does not settle it from a download whose
// sections are compared with the index's.
class PlaylistUpdateChecker {
public:
    explicit PlaylistUpdateChecker(PlaylistLoadContext &context) : m_context(context) {}

    QCoro::Task<PlaylistUpdateCheck> check();

private:
    QCoro::Task<std::optional<PlaylistSectionDeltas>> sectionDeltasFromBody(DownloadedBody body);

    PlaylistLoadContext &m_context;
};

} // namespace tesk
