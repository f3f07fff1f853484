/*
 * Swaps playlist libraries in and out through ContentLocator and checks what happens to the state
 * around it: the revision number, the scratch cache, the image cache and the classified catalogue.
 * The locator, the classification service and the image cache are process-wide singletons, so the
 * tests compare revision and generation with values read beforehand, and the fixture resets the
 * locator afterwards. Memory trims are seen through two StartupMemoryGuard handlers that the
 * fixture points at counters. The last test works without the fixture and drives a ContentService
 * over a repository whose load it can hold open.
 */
#include "catalog/library_mirror_store.h"
#include "catalog/classification/classified_catalog_service.h"
#include "catalog/repositories/content_locator.h"
#include "catalog/repositories/startup_memory_guard.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "platform/memory/image_memory_cache.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// The number of channels is the marker: a test tells which library it got back by counting them.
ContentLibrary libraryOf(int channels)
{
    ContentLibrary library;
    ContentGroup group{utf8("g1"), utf8("Noticias"), {}, {}};
    for (int i = 0; i < channels; ++i) {
        auto channel = std::make_shared<ChannelItem>();
        channel->id = QString::number(i);
        channel->title = utf8("Canal ") + QString::number(i);
        group.items << channel;
    }
    library.ch << group;
    return library;
}

int channelCount(const ContentLibrary &library)
{
    int n = 0;
    for (const ContentGroup &group : library.ch)
        n += int(group.items.size());
    return n;
}

// Called before a trim so that a size of 0 afterwards shows that the image was dropped, not that
// the cache had been empty all along.
void fillImageCache()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ImageMemoryCache::instance().insert(utf8("http://img/1"), image);
}

class ContentLocatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartupMemoryGuard::setAssetMemoryPressureHandler([this] { ++trims; });
        StartupMemoryGuard::setMetadataQueueClearer([this] { ++queueClears; });
    }
    // The handlers capture the fixture, so they are emptied before it is destroyed; a trim in a
    // later test would otherwise increment counters that no longer exist.
    void TearDown() override
    {
        StartupMemoryGuard::setAssetMemoryPressureHandler({});
        StartupMemoryGuard::setMetadataQueueClearer({});
        ContentLocator::instance().resetToMock();
    }
    ScopedManualClock clock; // the scheduled classification waits on virtual time
    tesk::testing::ScopedPreferences preferences;
    int trims = 0;
    int queueClears = 0;
};

TEST_F(ContentLocatorTest, APreviewThenTheFullLibraryRaiseTheRevisionTwiceAndTrimAndScheduleOnce)
{
    QTemporaryDir folder;
    LibraryMirrorStore mirror(folder.path());
    const QString hash = QString(40, u'a');
    tesk::testing::waitFor(mirror.indexLibrary(utf8("src"), libraryOf(30), hash));
    const std::optional<ContentLibrary> preview = tesk::testing::waitFor(mirror.buildPreview(utf8("src")));
    const std::optional<ContentLibrary> full = tesk::testing::waitFor(mirror.buildFull(utf8("src")));
    ASSERT_TRUE(preview && full);

    ContentLocator &locator = ContentLocator::instance();
    ClassifiedCatalogService &classification = ClassifiedCatalogService::instance();
    const qint64 revision = locator.revision();
    const quint64 generation = classification.generation();
    // Both caches are filled before the first activation, so the checks can tell which of the two
    // activations empties them.
    locator.scratchCache().insert(utf8("k"), 1);
    fillImageCache();

    // The preview flag raises the revision but leaves both caches filled; the full library that
    // follows does the clearing. Over the pair the revision rises by 2, the trim count by 1.
    locator.activatePlaylistLibrary(*preview, true);
    EXPECT_EQ(ImageMemoryCache::instance().currentSize(), 1);
    EXPECT_TRUE(locator.scratchCache().contains(utf8("k")));
    locator.activatePlaylistLibrary(*full);
    EXPECT_EQ(locator.revision(), revision + 2);
    EXPECT_EQ(trims, 1);
    EXPECT_EQ(queueClears, 1);
    EXPECT_EQ(ImageMemoryCache::instance().currentSize(), 0);
    EXPECT_TRUE(locator.scratchCache().isEmpty());
    EXPECT_EQ(classification.generation(), generation + 1); // scheduled once, not cleared
    EXPECT_EQ(channelCount(tesk::testing::waitFor(locator.contentService().load())), 30);
}

TEST_F(ContentLocatorTest, ReleaseDropsTheLibraryWithoutARevisionAndResetWithOne)
{
    ContentLocator &locator = ContentLocator::instance();
    ClassifiedCatalogService &classification = ClassifiedCatalogService::instance();
    // The spy is connected before anything is activated, so its count covers both rounds below: 1
    // after the release, 2 after the reset.
    QSignalSpy told(&classification, &ClassifiedCatalogService::changed);

    const qint64 before = locator.revision();
    locator.resetToMock(); // nothing active: nothing happens
    EXPECT_EQ(locator.revision(), before);

    locator.activatePlaylistLibrary(libraryOf(3));
    EXPECT_EQ(channelCount(tesk::testing::waitFor(locator.contentService().load())), 3);
    locator.scratchCache().insert(utf8("k"), 1);
    const qint64 active = locator.revision();
    // A release empties what the service loads (3 channels become 0) but keeps the revision and
    // the scratch cache, unlike the reset further down, which raises the one and clears the other.
    locator.releaseHeavyLibraryBeforeRebuild();
    EXPECT_EQ(locator.revision(), active);
    EXPECT_TRUE(locator.scratchCache().contains(utf8("k")));
    EXPECT_EQ(channelCount(tesk::testing::waitFor(locator.contentService().load())), 0);
    EXPECT_EQ(told.count(), 1);

    locator.activatePlaylistLibrary(libraryOf(2));
    locator.scratchCache().insert(utf8("k"), 1);
    locator.resetToMock();
    // One step for the second activation and one for the reset; the release in between added none.
    EXPECT_EQ(locator.revision(), active + 2);
    EXPECT_TRUE(locator.scratchCache().isEmpty());
    EXPECT_EQ(told.count(), 2);
}

TEST_F(ContentLocatorTest, TheSwapTrimClearsTheClassificationQuietly)
{
    ClassifiedCatalogService &classification = ClassifiedCatalogService::instance();
    QSignalSpy told(&classification, &ClassifiedCatalogService::changed);
    const quint64 generation = classification.generation();
    fillImageCache();
    StartupMemoryGuard::trimBeforeLibrarySwap();
    EXPECT_EQ(classification.generation(), generation + 1);
    EXPECT_EQ(told.count(), 0);
    EXPECT_EQ(ImageMemoryCache::instance().currentSize(), 0);
    EXPECT_EQ(trims, 1);

    // The first trim emptied the cache, so it is filled again; otherwise the next size check would
    // pass without the cold entry doing anything.
    fillImageCache();
    StartupMemoryGuard::trimOnColdEntry();
    EXPECT_EQ(ImageMemoryCache::instance().currentSize(), 0);
    EXPECT_EQ(trims, 1); // the cold entry leaves the asset requests alone
    EXPECT_EQ(queueClears, 2);
}

// A repository whose load waits until the test lets it finish.
class GatedRepository final : public ContentRepository {
public:
    // The library has as many channels as loads have started, so a result names its fetch: 1 for
    // the first, 2 for the second. The counter is read after the wait, so two loads waiting
    // together would both return the higher number.
    QCoro::Task<ContentLibrary> loadLibrary() override
    {
        ++loads;
        const auto gate = opened;
        while (!*gate)
            co_await yieldToEventLoop();
        co_return libraryOf(loads);
    }
    std::shared_ptr<bool> opened = std::make_shared<bool>(false);
    int loads = 0;
};

TEST(ContentService, ALoadOverlappingAClearKeepsItsResultToItself)
{
    GatedRepository repository;
    ContentService service(repository);
    // The order makes the overlap: the load is held at the gate, the cache is cleared, and only
    // then may the load finish. The gate stays open, so later loads run straight through.
    auto running = service.load();
    service.clearCache();
    *repository.opened = true;
    EXPECT_EQ(channelCount(tesk::testing::waitFor(std::move(running))), 1); // its own caller gets it
    EXPECT_EQ(channelCount(tesk::testing::waitFor(service.load())), 2);      // not memoised: fetched again
    EXPECT_EQ(channelCount(tesk::testing::waitFor(service.load())), 2);      // memoised now
    EXPECT_EQ(repository.loads, 2);
}

} // namespace
