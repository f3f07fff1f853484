#include "shell/root_playlist_index.h"

#include "playlist/tesk_playlist_index_provider.h"
#include "shell/app/tesk_app.h"

namespace tesk {

PlaylistIndexReader &rootPlaylistIndex()
{
    if (TeskApp *root = TeskApp::instance())
        if (auto *index = root->services().find<PlaylistIndexReader>())
            return *index;
    return TeskPlaylistIndexProvider::instance();
}

} // namespace tesk
