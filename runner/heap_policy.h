#pragma once

#include <cstddef>

namespace tesk::runner {

// Blocks of at least this many bytes are mapped on their own and unmapped when freed.
// Below it the per-key-press blocks of a held Down (cover pictures, rows) stay in the
// arenas: at 128 KiB their mapping and faulting in took a fifth more processor time.
inline constexpr std::size_t kOwnMappingBytes = 1024 * 1024;

// Run first in main, before the program's threads start. glibc maps a large block on
// its own only while it is above a threshold that it raises to the size of every such
// block freed (up to 32 MiB): once a screen has let go of a big list, the backdrops,
// glyph atlases and render buffers of the screens that follow (mebibytes each) come from
// the arenas, where a few small blocks that outlive them keep their pages resident after
// the screen has gone (malloc_trim only gives back whole free pages). A fixed threshold
// hands each of them back when it is freed: back at the home after a walk through the
// sections the program held 11 MiB less with a 50-entry list.
void returnLargeBlocksWhenFreed();

} // namespace tesk::runner
