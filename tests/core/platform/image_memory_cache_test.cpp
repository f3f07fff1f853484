/*
 * Tests an image cache bounded both by number of images and by total bytes, which evicts the least
 * recently used entries when either limit is passed. Small images of known size make the byte
 * totals exact. The last test covers loads in flight: a load takes a token when it begins and
 * hands it back with its image, and the cache decides from the token whether to keep the result.
 */
#include "core/platform/image_memory_cache.h"
#include "support/qt_printing.h"

#include <gtest/gtest.h>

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
    // The lookup above counted as a use, so b is now the oldest entry and makes way for c.
    cache.insert(QStringLiteral("c"), image());

    EXPECT_EQ(cache.currentSize(), 2);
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
    // A third image would bring the total to 1200 bytes, over the limit of 1000, so a is evicted
    // and 800 remain.
    cache.insert(QStringLiteral("c"), image());
    EXPECT_EQ(cache.currentSize(), 2);
    EXPECT_EQ(cache.currentSizeBytes(), 800);
    EXPECT_FALSE(cache.find(QStringLiteral("a")));

    QImage big(20, 20, QImage::Format_ARGB32); // 1600 bytes
    big.fill(Qt::red);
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
    EXPECT_TRUE(cache.find(QStringLiteral("3")));

    // Two images take 800 bytes, so one more has to go although the count limit is still met.
    cache.setMaximumSizeBytes(400);
    EXPECT_EQ(cache.currentSize(), 1);
    cache.setMaximumSize(260);
    cache.setMaximumSizeBytes(100663296);
    // Raising both limits does not bring evicted images back.
    EXPECT_EQ(cache.currentSize(), 1);
    EXPECT_EQ(cache.maximumSize(), 260);
    EXPECT_EQ(cache.maximumSizeBytes(), 100663296);
}

TEST(ImageMemoryCache, ReplacingAKeyDoesNotCountItTwice)
{
    ImageMemoryCache cache;
    cache.insert(QStringLiteral("a"), image(0xFF000000));
    cache.insert(QStringLiteral("a"), image(0xFFFFFFFF));
    EXPECT_EQ(cache.currentSize(), 1);
    // The first image's 400 bytes must be taken off when it is replaced, or the total would read
    // 800 and lead to early evictions.
    EXPECT_EQ(cache.currentSizeBytes(), 400);
    EXPECT_EQ(cache.find(QStringLiteral("a"))->pixel(0, 0), 0xFFFFFFFF);
}

TEST(ImageMemoryCache, EmptyingLiveImagesDropsTheResultsOfLoadsInFlight)
{
    ImageMemoryCache cache;
    const auto before = cache.beginLoad();
    EXPECT_EQ(cache.liveImageCount(), 1);
    // Makes the tokens handed out so far stale, so the load begun before it is refused when it
    // finishes, while the one begun after it is stored.
    cache.clearLiveImages();
    EXPECT_EQ(cache.liveImageCount(), 0);
    const auto after = cache.beginLoad();

    EXPECT_FALSE(cache.finishLoad(before, QStringLiteral("old"), image()));
    EXPECT_TRUE(cache.finishLoad(after, QStringLiteral("new"), image()));
    EXPECT_FALSE(cache.find(QStringLiteral("old")));
    EXPECT_TRUE(cache.find(QStringLiteral("new")));
    // Only the second load was still counted; finishing the stale one must not lower the count a
    // second time.
    EXPECT_EQ(cache.liveImageCount(), 0);

    cache.clear();
    EXPECT_EQ(cache.currentSize(), 0);
    EXPECT_EQ(cache.currentSizeBytes(), 0);
}

} // namespace
} // namespace tesk
