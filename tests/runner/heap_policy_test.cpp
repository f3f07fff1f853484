#include "heap_policy.h"
#include "support/needs_glibc_heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tesk::runner {
namespace {

#if defined(__GLIBC__)
// A block the compiler cannot leave out: it is written and its address escapes.
void *touchedBlock(std::size_t bytes)
{
    void *volatile block = std::malloc(bytes);
    std::memset(block, 1, bytes);
    return block;
}

// How many blocks have mappings of their own.
std::size_t ownMappings()
{
    return mallinfo2().hblks;
}

// Each case runs in a process of its own (ctest), so the policy is set once per case.
TEST(HeapPolicy, BackdropSizedBlocksAreHandedBackWhenFreedAfterABigListWent)
{
    TESK_NEEDS_GLIBC_HEAP();
    returnLargeBlocksWhenFreed();
    // A big list freed: left to itself, glibc would serve every block below its size
    // from the arenas from now on.
    std::free(touchedBlock(16 << 20));

    struct Case {
        std::size_t bytes;
        bool ownMapping;
    };
    // A decoded backdrop of 1280 x 720 pixels and a glyph atlas of 1024 x 1024 have
    // mappings of their own; a cover picture of 216 x 236 and a small string do not.
    for (const Case &c : {Case{1280 * 720 * 4, true}, Case{1024 * 1024 * 2, true}, Case{216 * 236 * 4, false},
                          Case{4 << 10, false}}) {
        const std::size_t before = ownMappings();
        void *block = touchedBlock(c.bytes);
        EXPECT_EQ(ownMappings(), before + (c.ownMapping ? 1 : 0)) << c.bytes << " bytes";
        std::free(block);
        EXPECT_EQ(ownMappings(), before) << c.bytes << " bytes: given back when freed";
    }
}

TEST(HeapPolicy, ReadSizedBlocksFreedAtTheTopStayForTheNextRead)
{
    TESK_NEEDS_GLIBC_HEAP();
    returnLargeBlocksWhenFreed();
    // A network read block of 448 KiB, rounded up to 512 KiB with its header, freed where
    // it was taken: handed back, the next read would fault all of its pages in again.
    constexpr std::size_t readBlock = 512 * 1024;
    std::free(touchedBlock(readBlock));
    EXPECT_GE(mallinfo2().keepcost, readBlock);
}
#endif

} // namespace
} // namespace tesk::runner
