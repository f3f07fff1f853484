#include "platform/memory/release_returning_memory.h"

#include "support/needs_glibc_heap.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <vector>

namespace tesk {
namespace {

#if defined(__GLIBC__)
// Tens of mebibytes in small blocks, as a section's entry texts are, with one block
// allocated after them that stays: freeing the rest cannot shrink the heap below it, so
// without being handed back the pages would stay with the process.
TEST(ReleaseReturningMemory, GivesSmallBlocksPagesBack)
{
    TESK_NEEDS_GLIBC_HEAP();
    auto texts = std::make_unique<std::vector<QString>>();
    for (int i = 0; i < 200'000; ++i)
        texts->push_back(QString(100, u'x'));
    const QString staying(100, u'y');
    const qint64 held = residentMemoryKiB();
    ASSERT_GT(held, 40 * 1024);

    releaseReturningMemory(std::move(texts));
    workerPool().waitForDone();

    EXPECT_LT(residentMemoryKiB(), held - 30 * 1024);
    EXPECT_EQ(staying.size(), 100);
}
#endif

} // namespace
} // namespace tesk
