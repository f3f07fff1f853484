/*
 * Exercises giving freed heap pages back to the system, both at once on request and after a delay
 * that later calls push back. The first test measures resident memory around a real trim; the
 * others drive a manual clock and count log lines or callback runs. All share the captured log, so
 * each test clears it before ending, once its trims are done.
 */
#include "platform/memory/return_freed_memory.h"

#include "platform/async/clock.h"
#include "platform/async/worker_pool.h"
#include "support/log_capture.h"
#include "support/needs_glibc_heap.h"
#include "support/wait.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tesk;
using tesk::testing::LogCapture;

namespace {

int trimLines()
{
    return int(LogCapture::linesContaining(QStringLiteral("[Tesk][Memory] returned freed memory")).size());
}

} // namespace

TEST(ReturnFreedMemory, GivesTheHeapsFreePagesBackThatFreeAloneKeeps)
{
    TESK_NEEDS_GLIBC_HEAP();
    // 64 MiB in small blocks, all freed but the last one: the last keeps the top of the
    // heap in use, so free() alone cannot shrink it and the pages stay resident.
    constexpr int kBlocks = 64 * 1024;
    constexpr size_t kBlockBytes = 1024;
    std::vector<char *> blocks;
    blocks.reserve(kBlocks);
    for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(static_cast<char *>(std::malloc(kBlockBytes)));
        // Writing to every block makes its pages resident; 65536 blocks of 1024 bytes give the 64
        // MiB that the readings below rely on.
        std::memset(blocks.back(), 0x5a, kBlockBytes);
    }
    const qint64 filled = residentMemoryKiB();
    for (int i = 0; i + 1 < kBlocks; ++i)
        std::free(blocks[i]);
    const qint64 freed = residentMemoryKiB();
    // If free() had already given back 16 MiB or more, the drop measured next would prove little
    // about the trim.
    ASSERT_GT(freed, filled - 16 * 1024) << "free() alone already returned the pages: nothing left to check";

    returnFreedMemory().waitForFinished();
    EXPECT_LT(residentMemoryKiB(), freed - 48 * 1024) << "at least 48 of the 64 MiB go back to the system";
    EXPECT_EQ(trimLines(), 1) << LogCapture::lines().join(QLatin1Char('\n')).toStdString();
    std::free(blocks.back());
    LogCapture::clear();
}

TEST(ReturnFreedMemory, AfterADelayTrimsOnceForASeriesOfCalls)
{
    ScopedManualClock clock;
    LogCapture::clear();
    returnFreedMemoryAfter(1500);
    clock->advance(1000);
    returnFreedMemoryAfter(1500); // moves the trim to 2500
    clock->advance(1499);
    // The clock stands at 2499, one short of the moved deadline. Draining the pool lets a trim
    // wrongly started at 1500 write its line before the count.
    workerPool().waitForDone();
    EXPECT_EQ(trimLines(), 0) << "the first call's time passed, but a later call moved the trim";

    clock->advance(1);
    ASSERT_TRUE(tesk::testing::pumpUntil([] {
        workerPool().waitForDone();
        return trimLines() > 0;
    }));
    clock->advance(5000);
    workerPool().waitForDone();
    EXPECT_EQ(trimLines(), 1);
    LogCapture::clear();
}

TEST(ReturnFreedMemory, TheUiThreadsOwnReleaseRunsOnceWhenTheDelayedTrimStarts)
{
    ScopedManualClock clock;
    int released = 0;
    setReleaseBeforeTrim([&released] { ++released; });
    returnFreedMemoryAfter(1500);
    returnFreedMemoryAfter(1500);
    clock->advance(1499);
    EXPECT_EQ(released, 0) << "released before the old screen has gone";
    clock->advance(1);
    EXPECT_EQ(released, 1);
    clock->advance(5000);
    EXPECT_EQ(released, 1);

    // A trim asked for at once (a list's entries handed back) releases nothing.
    returnFreedMemory().waitForFinished();
    EXPECT_EQ(released, 1);
    // The callback refers to the local counter, so it is unset before that goes out of scope.
    setReleaseBeforeTrim({});
    workerPool().waitForDone();
    LogCapture::clear();
}
