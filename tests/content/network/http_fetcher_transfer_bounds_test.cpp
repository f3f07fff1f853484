// What a hostile peer can take from the fetcher: the memory a body holds while it
// arrives (an announced length it never sends, a byte per packet) and the time a
// whole transfer may keep a load open when it keeps just over the pace floor.
#include "fetch_purposes.h"

#include "platform/async/clock.h"
#include "support/drip_responder.h"
#include "support/needs_glibc_heap.h"
#include "support/peak_memory.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <optional>

using tesk::testing::DripResponder;
using tesk::testing::heapInUseBytes;
using tesk::testing::pumpUntil;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

struct Purpose {
    const char *name;
    QCoro::Task<bool> (*load)(QString url);
};

// The head and the body's first byte are in once the body's 60 s run on `clock`.
bool bodyStarted(tesk::ManualClock &clock)
{
    return pumpUntil([&] { return clock.nextDueMs() && *clock.nextDueMs() - clock.monotonicMs() == 60'000; });
}

} // namespace

// A server announcing 512 MiB and sending a trickle: what the transfer holds follows
// what came, not what was announced (set aside at once, it showed before a page of it
// was touched; a worker then touched them all).
TEST(FetcherTransferBounds, AnAnnouncedLengthSetsNothingAsideAheadOfTheBytes)
{
    TESK_NEEDS_GLIBC_HEAP();
    using namespace tesk::testing::fetch_purposes;
    tesk::ScopedManualClock clock;
    const Purpose purposes[] = {{"list", fetchesListBytes}, {"text", fetchesList}, {"guide", fetchesGuide}};
    for (const Purpose &purpose : purposes) {
        SCOPED_TRACE(purpose.name);
        // The previous case's transfer is let go of by deferred deletes: done here, not
        // inside this case's measurement, where freeing its room would hide this one's.
        ASSERT_TRUE(tesk::testing::settlePostedEventsAndDeletes());
        DripResponder server(512 * kMiB);
        const qint64 before = heapInUseBytes();
        QCoro::Task<bool> task = purpose.load(server.url(QStringLiteral("/guide.xml")));
        ASSERT_TRUE(bodyStarted(clock.clock)) << "the head never arrived";
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(server.drip(600));
        ASSERT_TRUE(tesk::testing::deliverPostedEvents());
        EXPECT_LT(heapInUseBytes() - before, 4 * kMiB) << "60 KB received";
        EXPECT_FALSE(task.isReady());
    }
}

// Without a length, one byte a packet: the body's pieces are joined as they come, so
// the memory it holds stays within a small factor of its bytes (each piece kept apart
// cost some fifty times its byte).
TEST(FetcherTransferBounds, OneBytePerPacketCostsNoMoreThanItsBytes)
{
    TESK_NEEDS_GLIBC_HEAP();
    tesk::ScopedManualClock clock;
    DripResponder server(std::nullopt);
    QCoro::Task<bool> task = tesk::testing::fetch_purposes::fetchesListBytes(server.url(QStringLiteral("/list.m3u")));
    ASSERT_TRUE(bodyStarted(clock.clock)) << "the head never arrived";
    ASSERT_TRUE(server.drip());
    ASSERT_TRUE(tesk::testing::deliverPostedEvents());
    const qint64 before = heapInUseBytes();
    constexpr qint64 kBytes = 16'000;
    for (qint64 i = 0; i < kBytes; ++i)
        ASSERT_TRUE(server.drip());
    ASSERT_TRUE(tesk::testing::deliverPostedEvents());
    EXPECT_LT(heapInUseBytes() - before, 4 * kBytes + 256 * 1024);
    EXPECT_FALSE(task.isReady());
}

// A body that keeps just over the pace floor for ever is given up at its purpose's
// whole-transfer bound, counted from the request, as a server that stalled: its size
// bound's worth at 256 kbit/s after the stages' minute.
TEST(FetcherTransferBounds, ABodyKeepingThePaceForEverEndsAtItsPurposesBound)
{
    using namespace tesk::testing::fetch_purposes;
    tesk::ScopedManualClock clock;
    struct Case {
        Purpose purpose;
        qint64 boundMs;
    };
    const Case cases[] = {
        {{"picture", fetchesPicture}, 316'000},     // 8 MiB
        {{"JSON answer", fetchesJson}, 572'000},      // 16 MiB
        {{"catalogue", fetchesCatalogue}, 5'180'000}, // 160 MiB
        {{"list", fetchesListBytes}, 16'444'000},     // 512 MiB
        {{"guide", fetchesGuide}, 16'444'000},
    };
    // What 60 s at the pace floor (4 KiB a second) must bring.
    constexpr qint64 kShare = 60 * 4 * 1024;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.purpose.name);
        DripResponder server(std::nullopt);
        const qint64 deadline = clock->monotonicMs() + c.boundMs;
        QCoro::Task<bool> task = c.purpose.load(server.url(QStringLiteral("/endless")));
        ASSERT_TRUE(bodyStarted(clock.clock)) << "the head never arrived";
        // Each minute brings its share a second before the body's time runs out.
        while (deadline - clock->monotonicMs() > 119'000) {
            clock->advance(59'000);
            ASSERT_TRUE(server.drip(kShare));
            ASSERT_TRUE(bodyStarted(clock.clock)) << "the share did not start the body's time again";
            ASSERT_FALSE(task.isReady()) << "given up early at " << clock->monotonicMs() << " ms";
        }
        // The last share starts a body time that would outlast the bound: the bound's
        // timer is then the next one due.
        clock->advance(deadline - clock->monotonicMs() - 59'500);
        ASSERT_TRUE(server.drip(kShare));
        ASSERT_TRUE(pumpUntil([&] { return clock->nextDueMs() == deadline; })) << "no bound on the whole transfer";
        clock->advance(deadline - 1 - clock->monotonicMs());
        ASSERT_TRUE(tesk::testing::deliverPostedEvents());
        EXPECT_FALSE(task.isReady()) << "given up early";
        clock->advance(1);
        EXPECT_FALSE(tesk::testing::waitFor(std::move(task), 5000));
    }
}
