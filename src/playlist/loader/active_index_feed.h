#pragma once

#include "playlist/loader/playlist_load_context.h"

namespace tesk {

// Brings the active playlist's list into the index when a load needs it there: from
// the index files stored for the cached content hash, from the cached library, or by
// downloading the list again. One feed runs per load, shared by that load's callers.
// It also gives the index the way to download the active body again.
class ActiveIndexFeed {
public:
    explicit ActiveIndexFeed(PlaylistLoadContext &context);

    // The index of a cached playlist: its stored files, else built from the cached
    // library (nothing when the index is ready already).
    QCoro::Task<> bootstrapFromCache(QString id, ContentLibrary library, bool isPreview, LoadToken token);
    // Feeds the index for the load of `token`, or joins the feed that load started.
    QCoro::Task<> ensureFromActiveSource(LoadToken token);

private:
    QCoro::Task<> feedFromActiveSource(LoadToken token);

    PlaylistLoadContext &m_context;
    SingleFlight<> m_feed;
    // The load whose feed `m_feed` runs.
    Generation::Token m_feedLoad = 0;
};

} // namespace tesk
