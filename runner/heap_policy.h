#pragma once

#include <cstddef>

namespace tesk::runner {

// Blocks of at least this many bytes are mapped on their own and unmapped when freed.
inline constexpr std::size_t kOwnMappingBytes = 128 * 1024;

// Run first in main, before the program's threads start. glibc maps a large block on
// its own only while it is above a threshold that it raises to the size of every such
// block freed (up to 32 MiB): once a screen has let go of a big list or a decoded
// picture, the pictures, glyph atlases and render buffers of the screens that follow
// (hundreds of KiB each) come from the arenas, where a few small blocks that outlive
// them keep their pages resident after the screen has gone (malloc_trim only gives back
// whole free pages). A fixed threshold hands each of them back when it is freed: coming
// back to the home after a walk through the sections kept 13 MiB less of a 50-entry list.
void returnLargeBlocksWhenFreed();

} // namespace tesk::runner
