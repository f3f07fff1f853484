/*
 * Tests a cache of decoded images keyed by string and bounded both by a count and by a sum of
 * bytes, where the least recently used image goes first. Each test builds its own cache, so no
 * state passes between them. A load runs from beginLoad, which gives a token, to finishLoad, which
 * takes it back with the image and says whether the image was kept. The last test follows the
 * pixel buffers themselves to see on which thread they are freed.
 */
#include "platform/memory/image_memory_cache.h"
#include "support/qt_printing.h"
#include "support/wait.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace tesk {
namespace {

// A 10 x 10 ARGB image: 400 bytes.
QImage image(QRgb colour = 0xFF102030)
{
    QImage img(10, 10, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

TEST(ImageMemoryCache, EvictsLeastRecentlyUsedAtTheCountLimit)
{
    ImageMemoryCache cache;
    cache.setMaximumSize(2);
    cache.insert(QStringLiteral("a"), image());
    cache.insert(QStringLiteral("b"), image());
    ASSERT_TRUE(cache.find(QStringLiteral("a"))); // a is now more recent than b
    cache.insert(QStringLiteral("c"), image());

    EXPECT_EQ(cache.currentSize(), 2);
    // These lookups also renew what they find, which does no harm as nothing is inserted after
    // them.
    EXPECT_TRUE(cache.find(QStringLiteral("a")));
    EXPECT_FALSE(cache.find(QStringLiteral("b")));
    EXPECT_TRUE(cache.find(QStringLiteral("c")));
}

TEST(ImageMemoryCache, EvictsAtTheByteLimitAndSkipsImagesLargerThanIt)
{
    ImageMemoryCache cache;
    cache.setMaximumSizeBytes(1000); // room for two 400-byte images
    cache.insert(QStringLiteral("a"), image());
    cache.insert(QStringLiteral("b"), image());
    // A third image would make 1,200 bytes, over 1,000, so the oldest, a, goes and 800 remain.
    cache.insert(QStringLiteral("c"), image());
    EXPECT_EQ(cache.currentSize(), 2);
    EXPECT_EQ(cache.currentSizeBytes(), 800);
    EXPECT_FALSE(cache.find(QStringLiteral("a")));

    QImage big(20, 20, QImage::Format_ARGB32); // 1600 bytes
    big.fill(Qt::red);
    // At 1,600 bytes it would not fit even in an empty cache, so it has to be turned away before
    // any eviction starts.
    cache.insert(QStringLiteral("big"), big);
    EXPECT_FALSE(cache.find(QStringLiteral("big")));
    EXPECT_EQ(cache.currentSize(), 2) << "an oversized image must not push the others out";
}

TEST(ImageMemoryCache, LoweringTheLimitsEvictsAtOnceAndRaisingKeepsWhatIsLeft)
{
    ImageMemoryCache cache;
    for (int i = 0; i < 5; ++i)
        cache.insert(QString::number(i), image());
    cache.setMaximumSize(2);
    EXPECT_EQ(cache.currentSize(), 2);
    EXPECT_TRUE(cache.find(QStringLiteral("4")));
    // Finding 4 and then 3 leaves 3 as the most recent.
    EXPECT_TRUE(cache.find(QStringLiteral("3")));

    cache.setMaximumSizeBytes(400);
    EXPECT_EQ(cache.currentSize(), 1);
    // Higher limits only make room for later inserts; the evicted images do not come back.
    cache.setMaximumSize(260);
    cache.setMaximumSizeBytes(100663296);
    EXPECT_EQ(cache.currentSize(), 1);
    EXPECT_EQ(cache.maximumSize(), 260);
    EXPECT_EQ(cache.maximumSizeBytes(), 100663296);
}

TEST(ImageMemoryCache, ReplacingAKeyDoesNotCountItTwice)
{
    ImageMemoryCache cache;
    cache.insert(QStringLiteral("a"), image(0xFF000000));
    // The old image's 400 bytes have to leave the sum as the new 400 enter it, or the total would
    // drift upwards with each replacement.
    cache.insert(QStringLiteral("a"), image(0xFFFFFFFF));
    EXPECT_EQ(cache.currentSize(), 1);
    EXPECT_EQ(cache.currentSizeBytes(), 400);
    EXPECT_EQ(cache.find(QStringLiteral("a"))->pixel(0, 0), 0xFFFFFFFF);
}

TEST(ImageMemoryCache, EmptyingLiveImagesDropsTheResultsOfLoadsInFlight)
{
    ImageMemoryCache cache;
    const auto before = cache.beginLoad();
    EXPECT_EQ(cache.liveImageCount(), 1);
    cache.clearLiveImages();
    EXPECT_EQ(cache.liveImageCount(), 0);
    const auto after = cache.beginLoad();

    // `before` was given out ahead of clearLiveImages, so its image is refused and not stored,
    // while `after` still counts as live and can finish.
    EXPECT_FALSE(cache.finishLoad(before, QStringLiteral("old"), image()));
    EXPECT_TRUE(cache.finishLoad(after, QStringLiteral("new"), image()));
    EXPECT_FALSE(cache.find(QStringLiteral("old")));
    EXPECT_TRUE(cache.find(QStringLiteral("new")));
    EXPECT_EQ(cache.liveImageCount(), 0);

    cache.clear();
    EXPECT_EQ(cache.currentSize(), 0);
    EXPECT_EQ(cache.currentSizeBytes(), 0);
}

// The pixels of the kept images are freed when the cache is emptied, but not on the
// thread that empties it (the UI thread): each image's own buffer says where it went.
TEST(ImageMemoryCache, EmptyingTheCacheFreesThePixelsInAWorker)
{
    // The image buffers share ownership of these counters, so a buffer freed late can still write
    // to them after the test body has ended. They are atomic because a worker writes them while
    // the test thread reads.
    struct Freed {
        std::atomic<int> count{0};
        std::atomic<int> onCaller{0};
        QThread *caller = QThread::currentThread();
    };
    struct Buffer {
        std::shared_ptr<Freed> freed;
        std::unique_ptr<uchar[]> pixels;
    };
    auto freed = std::make_shared<Freed>();
    ImageMemoryCache cache;
    for (int i = 0; i < 3; ++i) {
        auto *buffer = new Buffer{freed, std::make_unique<uchar[]>(16 * 16 * 4)};
        // QImage does not own memory passed in this way; it calls the function when the last image
        // sharing it goes away. The local image ends with each turn of the loop, leaving the cache
        // as the holder. Had the cache made a deep copy, the buffer would be freed right there and
        // counted on the caller.
        const QImage image(buffer->pixels.get(), 16, 16, QImage::Format_ARGB32, [](void *info) {
            std::unique_ptr<Buffer> buffer(static_cast<Buffer *>(info));
            // Raised before `count`, so that once the test sees three buffers freed, `onCaller` is
            // final as well.
            buffer->freed->onCaller += QThread::currentThread() == buffer->freed->caller ? 1 : 0;
            ++buffer->freed->count;
        }, buffer);
        cache.insert(QString::number(i), image);
    }
    ASSERT_EQ(cache.currentSize(), 3);
    cache.clear();
    EXPECT_EQ(cache.currentSize(), 0);
    EXPECT_EQ(cache.currentSizeBytes(), 0);
    // The cache reports itself empty at once, but the pixels go later on another thread and have
    // to be waited for.
    ASSERT_TRUE(testing::pumpUntil([&] { return freed->count == 3; }));
    EXPECT_EQ(freed->onCaller, 0);
}

} // namespace
} // namespace tesk
