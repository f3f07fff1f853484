#pragma once

#include "playlist/parser/playlist_manifest.h"
#include "content/models/content_library.h"
#include "content/models/m3u_entry.h"
#include "platform/containers/ordered_map.h"

namespace tesk {

// Turns a content library (an Xtream Codes, media server or cached library) into
// what the lazy index holds for a playlist body: section entries and a manifest.
// Pure functions; safe in a worker.
class ContentLibraryIndexBootstrap {
public:
    // One entry per item, groups and items in order. Positions start at 0 in each
    // call (so in each section), unlike the positions of a parsed body.
    static M3UEntryList entriesFromGroups(const ContentGroupList &groups, ContentSection section);
    // Counts and sorted group titles of channels (live), films (movies), series and
    // radio; games are not indexed and channels247 stays empty.
    static PlaylistManifest manifestFromLibrary(const ContentLibrary &library, const QString &hash);

    struct Result {
        PlaylistManifest manifest;
        // live, movies, series and radio, in this order.
        OrderedMap<ContentSection, M3UEntryList> sections;
    };
    static Result build(const ContentLibrary &library, const QString &hash);
};

} // namespace tesk
