#pragma once

namespace tesk {

class PlaylistIndexReader;

// The playlist index the root hands to the screens (one of its services). Before a
// root exists, as in tools and in tests of a single screen, the process-wide index.
PlaylistIndexReader &rootPlaylistIndex();

} // namespace tesk
