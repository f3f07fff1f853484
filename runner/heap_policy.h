#pragma once

#include <cstddef>

namespace tesk::runner {

// Blocks of at least this many bytes are mapped on their own and unmapped when freed.
// Below it the per-key-press blocks of a held Down (cover pictures, rows) stay in the
// arenas: at 128 KiB their mapping and faulting in took a fifth more processor time.
inline constexpr std::size_t kOwnMappingBytes = 1024 * 1024;

// Free room at the top of an arena is handed back once it reaches this size. Setting
// the mapping threshold leaves this at glibc's 128 KiB, so each network read block of a
// few hundred kibibytes that was freed at the top was handed back and faulted in again
// by the next read (30 MB of faults on a 92 MB list); glibc's own rule keeps twice the
// mapping threshold. The program's malloc_trim still hands all of it back.
inline constexpr std::size_t kKeptTopBytes = 2 * kOwnMappingBytes;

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
