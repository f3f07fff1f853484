#include "shell/root_playlist_index.h"

#include "playlist/tesk_playlist_index_provider.h"
#include "shell/app/app_root.h"

namespace tesk {

PlaylistIndexReader &rootPlaylistIndex()
{
    if (AppRoot *root = AppRoot::instance())
        if (auto *index = root->services().find<PlaylistIndexReader>())
            return *index;
    return TeskPlaylistIndexProvider::instance();
}

} // namespace tesk
