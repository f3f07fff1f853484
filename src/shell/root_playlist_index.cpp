#include "shell/root_playlist_index.h"

#include "playlist/index/playlist_index_feed.h"
#include "playlist/index/lazy_playlist_index.h"
#include "shell/app/app_root.h"

namespace tesk {

namespace {

// The one index of the process; the root lists it among its services
// (RootServices::build), and before a root exists it is the index of tools and tests.
LazyPlaylistIndex &processIndex()
{
    return LazyPlaylistIndex::instance();
}

} // namespace

PlaylistIndexReader &rootPlaylistIndex()
{
    if (AppRoot *root = AppRoot::instance())
        if (auto *index = root->services().find<PlaylistIndexReader>())
            return *index;
    return processIndex();
}

GroupOrderWriter &rootGroupOrderWriter()
{
    // The root's index takes the order modes it reads.
    if (auto *writer = dynamic_cast<GroupOrderWriter *>(&rootPlaylistIndex()))
        return *writer;
    return processIndex();
}

IndexIntake rootIndexIntake()
{
    if (auto *index = qobject_cast<LazyPlaylistIndex *>(&rootPlaylistIndex()))
        return IndexIntake::of(*index);
    return IndexIntake::of(processIndex());
}

} // namespace tesk
