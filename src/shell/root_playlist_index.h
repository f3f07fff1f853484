#pragma once

namespace tesk {

class GroupOrderWriter;
class PlaylistIndexReader;
struct IndexIntake;

// The playlist index the root hands to the screens (one of its services). Before a
// root exists, as in tools and in tests of a single screen, the process-wide index.
PlaylistIndexReader &rootPlaylistIndex();

// The same index's group order modes, for the group-order settings pages.
GroupOrderWriter &rootGroupOrderWriter();

// The same index's intake, for the stand-in loader that indexes the packaged catalogue
// when there is no root (and so no playlist loader).
IndexIntake rootIndexIntake();

} // namespace tesk
