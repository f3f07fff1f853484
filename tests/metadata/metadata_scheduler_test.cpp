/*
 * Checks how metadata work is queued, how images are kept on disk, and how both are cleared. Tasks
 * that wait on a gate let a test hold the scheduler at its limit of two and read who runs, who
 * waits and who has ended. Virtual time moves only when a test advances it or runs the event loop
 * through runUntil, so the age and order of use of files are exact. The scheduler, the image
 * stores and the memory cache are process-wide instances, so tests release or empty what they put
 * there. Image requests go to a loopback host whose request count shows what was really
 * downloaded.
 */
#include "metadata/images/image_stores.h"
#include "metadata/images/metadata_scheduler.h"
#include "metadata/images/asset_manager.h"
#include "metadata/images/image_download_service.h"
#include "metadata/cache/metadata_cache.h"
#include "catalog/repositories/startup_memory_guard.h"
#include "shell/controllers/app_shell_controller.h"
#include "shell/navigation/shell_seams.h"
#include "platform/memory/image_memory_cache.h"
#include "metadata_test_env.h"
#include "support/wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace tesk;
using namespace tesk::testing;

namespace {

// A task that ends when the test says so.
struct Gate {
    // Polled by the task once per virtual millisecond, so opening the gate takes effect only when
    // the clock next moves.
    bool open = false;
    // Counts starts rather than flagging one, so a gate shared by several tasks tells how many of
    // them ran.
    int started = 0;
};

// Builds a task that counts its start, then sleeps in steps of 1 ms until the gate opens. Tests
// drive it with runUntil and a step of 1, which moves the clock just far enough for the next poll.
// With `fail` set to true it throws once the gate is open, and the flag is read only then.
MetadataScheduler::TaskFunction gated(std::shared_ptr<Gate> gate, std::shared_ptr<bool> fail = {})
{
    // The coroutine reads `gate` and `fail` from the closure, not from copies of its own, so the
    // closure has to live until the task ends.
    return [gate, fail]() -> QCoro::Task<> {
        ++gate->started;
        while (!gate->open)
            co_await Clock::instance().sleepMs(1);
        if (fail && *fail)
            throw std::runtime_error("task failed");
    };
}

// Counts the end of a task whether it returned or threw, so a test can wait for a number of ends.
// `failed` is only ever set, never reset: once one task has thrown it stays true for all that
// share it.
QCoro::Task<> track(QCoro::Task<> task, std::shared_ptr<int> ended, std::shared_ptr<bool> failed)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *failed = true;
    }
    ++*ended;
}

// Adds the shared scheduler to the test environment. Its queue is cleared on the way out, while
// the clock and hosts of the base class still exist, so no waiting task carries over into the next
// test.
class SchedulerTest : public MetadataTestEnv {
protected:
    ~SchedulerTest() override { MetadataScheduler::instance().clearQueue(); }
    MetadataScheduler &scheduler = MetadataScheduler::instance();
};

} // namespace

TEST_F(SchedulerTest, TwoAtOnceOneKeyOnce)
{
    auto a = std::make_shared<Gate>(), b = std::make_shared<Gate>(), c = std::make_shared<Gate>();
    auto dropped = std::make_shared<Gate>();
    auto ended = std::make_shared<int>(0);
    auto failed = std::make_shared<bool>(false);
    auto ta = track(scheduler.schedule("a", gated(a)), ended, failed);
    auto tb = track(scheduler.schedule("b", gated(b)), ended, failed);
    // Both places are taken by a and b, so this one has to wait.
    auto tc = track(scheduler.schedule("c", gated(c)), ended, failed);
    auto tc2 = track(scheduler.schedule("c", gated(dropped)), ended, failed); // shares c's end
    // No event loop has run yet: schedule() starts a task at once when a place is free.
    EXPECT_EQ(a->started + b->started, 2);
    EXPECT_EQ(c->started, 0);
    EXPECT_EQ(scheduler.runningCount(), 2);
    a->open = true;
    // Opening a alone frees one place, and that is enough for c to start while b still runs.
    ASSERT_TRUE(runUntil([&] { return c->started == 1; }, 1));
    c->open = true;
    b->open = true;
    // Four callers end though only three tasks ran: the second caller for "c" ends with the first.
    ASSERT_TRUE(runUntil([&] { return *ended == 4; }, 1));
    // The function passed with a key that is already queued is never called.
    EXPECT_EQ(dropped->started, 0);
    EXPECT_FALSE(*failed);
}

TEST_F(SchedulerTest, AFailingTaskFreesItsKeyAndClearQueueEndsWaiters)
{
    auto failing = std::make_shared<Gate>();
    auto fail = std::make_shared<bool>(true);
    auto ended = std::make_shared<int>(0);
    auto failed = std::make_shared<bool>(false);
    auto t1 = track(scheduler.schedule("k", gated(failing, fail)), ended, failed);
    failing->open = true;
    ASSERT_TRUE(runUntil([&] { return *ended == 1; }, 1));
    EXPECT_TRUE(*failed);
    auto again = std::make_shared<Gate>();
    again->open = true;
    // The same key again, after its task threw: it must run anew and not be taken for a task still
    // under way.
    auto t2 = track(scheduler.schedule("k", gated(again)), ended, failed);
    ASSERT_TRUE(runUntil([&] { return *ended == 2; }, 1));
    EXPECT_EQ(again->started, 1);

    // Two running, five waiting: clearQueue ends the five at once, unrun.
    std::vector<std::shared_ptr<Gate>> gates;
    // Holds the tracked tasks until the end of the test, while their callers are still waiting.
    std::vector<QCoro::Task<>> tasks;
    auto cleared = std::make_shared<int>(0);
    // Keys "0" and "1" take the two places and "2" to "6" wait, which gives the five counted
    // below.
    for (int i = 0; i < 7; ++i) {
        gates.push_back(std::make_shared<Gate>());
        tasks.push_back(track(scheduler.schedule(QString::number(i), gated(gates.back())), cleared, failed));
    }
    EXPECT_EQ(scheduler.waitingCount(), 5);
    AssetManager::instance().onMemoryPressure(); // the memory guard's hook
    // Checked without running the event loop in between: the waiters end inside the call itself.
    EXPECT_EQ(*cleared, 5);
    EXPECT_EQ(scheduler.waitingCount(), 0);
    // Clearing leaves running tasks alone. These two still need their gates opened, and 5 + 2
    // makes the 7 ends awaited next.
    gates[0]->open = gates[1]->open = true;
    ASSERT_TRUE(runUntil([&] { return *cleared == 7; }, 1));
    for (int i = 2; i < 7; ++i)
        EXPECT_EQ(gates[i]->started, 0);
}

TEST_F(SchedulerTest, DownloadsShareAnAddressAndDroppedOnesFail)
{
    // Handlers sleep while they are counted, so overlapping ones run on different threads and the
    // counters have to be atomic.
    std::atomic<int> inProgress{0};
    std::atomic<int> most{0};
    images.on("GET", QStringLiteral("/img/*"), [&](const RecordedRequest &) {
        const int now = ++inProgress;
        int seen = most.load();
        // Raises the maximum without a lock. When another thread changes `most` first, the
        // exchange reloads `seen`, and the loop stops once the recorded value is no lower than
        // `now`.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // a slow host: requests sent meanwhile overlap
        --inProgress;
        return Reply::withBody("png-bytes", "image/png");
    });
    ImageDownloadService &files = ImageDownloadService::instance();
    const QString address = images.baseUrl() + QStringLiteral("/img/a.png");
    // Only this caller sends X-Test. The header is looked for later to show that the one request
    // made for a.png is the first caller's.
    auto first = files.get(address, {{QStringLiteral("X-Test"), QStringLiteral("1")}});
    auto second = files.get(address);
    auto other = files.get(images.baseUrl() + QStringLiteral("/img/b.png"));
    // The downloads of a.png and b.png hold both places, so this one is still waiting when the
    // queue is cleared.
    auto waiting = files.get(images.baseUrl() + QStringLiteral("/img/c.png"));
    MetadataScheduler::instance().clearQueue();
    // A dropped download ends with a result that has no bytes, so its caller is not left hanging.
    EXPECT_FALSE(tesk::testing::waitFor(std::move(waiting)).bytes);
    EXPECT_EQ(tesk::testing::waitFor(std::move(first)).bytes, QByteArray("png-bytes"));
    const auto secondResult = tesk::testing::waitFor(std::move(second));
    EXPECT_EQ(secondResult.bytes, QByteArray("png-bytes")) << secondResult.error.toStdString();
    EXPECT_TRUE(tesk::testing::waitFor(std::move(other)).bytes);
    ASSERT_TRUE(images.waitForRequests(2));
    // Gives a third request time to show up before the exact count is checked.
    settle();
    // Four calls, two requests: a.png is shared by two callers and c.png was dropped before it was
    // sent.
    EXPECT_EQ(images.requestCount(), 2);
    EXPECT_EQ(images.requestsTo(QStringLiteral("/img/a.png")).first().header("X-Test"), "1");

    // Many stores at once still download two at a time.
    std::vector<QCoro::Task<std::optional<QByteArray>>> fetches;
    ImageDiskStore logos = metadataImageStore({"tesk_logos", 800, 45 * 86'400}, folder.filePath(QStringLiteral("logos")));
    for (int i = 0; i < 10; ++i)
        fetches.push_back(logos.fetch(images.baseUrl() + QStringLiteral("/img/logo%1.png").arg(i)));
    for (auto &fetch : fetches)
        EXPECT_TRUE(tesk::testing::waitFor(std::move(fetch)));
    // Exactly two: ten fetches started together reach the limit and never pass it.
    EXPECT_EQ(most.load(), 2);
    EXPECT_EQ(logos.fileCount(), 10);
}

TEST_F(SchedulerTest, StoresKeepTheirLimitAndAge)
{
    images.on("GET", QStringLiteral("/img/*"), Reply::withBody("img", "image/png"));
    // Room for three files, each fresh for 45 days, that is 45 * 86,400 = 3,888,000 seconds.
    ImageDiskStore store = metadataImageStore({"tesk_games", 3, 45 * 86'400}, folder.filePath(QStringLiteral("games")));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(tesk::testing::waitFor(store.fetch(images.baseUrl() + QStringLiteral("/img/%1.png").arg(i))));
        // A minute between steps gives the files distinct times of use, which decide the one that
        // has to go.
        clock->advance(60'000);
        if (i == 1) { // the first is used again: the second is now the least recent
            ASSERT_TRUE(tesk::testing::waitFor(store.read(images.baseUrl() + QStringLiteral("/img/0.png"))));
        }
    }
    // Counting from the start, 1.png was last used at 60 s, 0.png at 120 s by the read, 2.png at
    // 120 s and 3.png at 180 s. The fourth file exceeds the limit of three, so 1.png goes.
    EXPECT_EQ(store.fileCount(), 3);
    EXPECT_TRUE(tesk::testing::waitFor(store.read(images.baseUrl() + QStringLiteral("/img/0.png"))));
    // The host would still serve this address, so the miss also shows that read() looks only on
    // disk and never downloads.
    EXPECT_FALSE(tesk::testing::waitFor(store.read(images.baseUrl() + QStringLiteral("/img/1.png"))));
    const QFileInfo file(store.folder() + QLatin1Char('/') + ImageDiskStore::fileNameFor(images.baseUrl() + "/img/3.png"));
    // Neither the group nor other users may read a stored image.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // Stored names end in ".img", so the first half always holds and the check rests on "png",
    // which would come from the address.
    EXPECT_FALSE(file.fileName().contains(QStringLiteral("img")) && file.fileName().contains(QStringLiteral("png")));

    images.clearRequests();
    // The age counts from the download, however often the file is used meanwhile.
    clock->advance(30LL * 86'400'000);
    // At 30 days and one minute the file is still fresh. This read also counts as a use, which
    // must not renew its age.
    EXPECT_TRUE(tesk::testing::waitFor(store.read(images.baseUrl() + QStringLiteral("/img/3.png"))));
    // The age is now 45 days and two minutes, though the last use was only about 15 days ago.
    clock->advance(15LL * 86'400'000 + 60'000);
    EXPECT_TRUE(tesk::testing::waitFor(store.fetch(images.baseUrl() + QStringLiteral("/img/3.png"))));
    EXPECT_TRUE(images.waitForRequests(1)); // stale: fetched again
}

TEST_F(SchedulerTest, ClearAllEmptiesTheFiveStoresAndTheMemoryCache)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QStringList names{"tesk_posters", "tesk_backdrops", "tesk_logos", "tesk_radio", "tesk_games"};
    EXPECT_EQ(PosterCacheManager::instance().maxFiles(), 450);
    EXPECT_EQ(BackdropCacheManager::instance().maxFiles(), 100);
    EXPECT_EQ(LogoCacheManager::instance().maxFiles(), 800);
    EXPECT_EQ(RadioCacheManager::instance().maxFiles(), 300);
    EXPECT_EQ(GamesCacheManager::instance().maxFiles(), 120);
    for (ImageDiskStore *store : {&PosterCacheManager::instance(), &BackdropCacheManager::instance(),
                              &LogoCacheManager::instance(), &RadioCacheManager::instance(),
                              &GamesCacheManager::instance()}) {
        EXPECT_EQ(store->staleSeconds(), 45 * 86'400);
        // Checks the name against the list used after clearing, so each of these stores is covered
        // by the folder check there.
        EXPECT_TRUE(names.contains(store->name()));
        EXPECT_EQ(store->folder(), cache + QLatin1Char('/') + store->name());
        ASSERT_TRUE(tesk::testing::waitFor(store->write(QStringLiteral("https://x/a.png"), "a")));
        // Exactly one file also means that the store was empty before this test wrote to it.
        EXPECT_EQ(store->fileCount(), 1);
    }
    // The views' stores hold posters and logos too: the settings empty them with the rest.
    for (ImageDiskStore *store : {&ImageDiskStore::posters(), &ImageDiskStore::logos()}) {
        ASSERT_TRUE(tesk::testing::waitFor(store->write(QStringLiteral("https://x/v.png"), "v")));
        EXPECT_EQ(store->fileCount(), 1);
    }
    // The pixels are left unset because only the presence of the entry matters.
    QImage image(4, 4, QImage::Format_ARGB32);
    ImageMemoryCache::instance().insert(QStringLiteral("k"), image);
    tesk::testing::waitFor(ImageCacheService::clearAll());
    // Looks into the folders directly instead of asking the stores, so a wrong count in a store
    // could not hide a file left behind.
    for (const QString &name : names)
        EXPECT_TRUE(QDir(cache + QLatin1Char('/') + name).entryList(QDir::Files).isEmpty()) << name.toStdString();
    for (const char *name : {"tesk_posters_v1", "tesk_logos_v1"})
        EXPECT_TRUE(QDir(cache + QStringLiteral("/images/") + QLatin1String(name)).entryList(QDir::Files).isEmpty()) << name;
    EXPECT_FALSE(ImageMemoryCache::instance().find(QStringLiteral("k")));
}

TEST_F(SchedulerTest, MetadataCacheCountsAndClearsRecordsAndLegacyEntries)
{
    preferences->setString(QStringLiteral("meta_v1_a"), QStringLiteral("{}"));
    preferences->setString(QStringLiteral("meta_v1_b"), QStringLiteral("{}"));
    // Lacks the "meta_v1_" start of the other two, so it must be neither counted nor cleared.
    preferences->setString(QStringLiteral("other"), QStringLiteral("{}"));
    VisualMetadata record;
    record.contentId = QStringLiteral("heat_0");
    record.fetchedAt = clock->now().toLocalTime();
    tesk::testing::waitFor(diskCache().write(record));
    bool forgot = false;
    // The callback stands for whoever holds records in memory: clearAll() has to call it so that
    // they are forgotten too.
    MetadataCacheRepository repository(diskCache(), [&forgot] { forgot = true; });
    EXPECT_EQ(tesk::testing::waitFor(repository.count()), 3);
    // A legacy entry counts as a flat 500 bytes whatever its length (here two characters), a
    // record file as the size of its JSON.
    EXPECT_EQ(tesk::testing::waitFor(repository.sizeBytes()), 2 * 500 + record.toJsonString().size());
    tesk::testing::waitFor(repository.clearAll());
    EXPECT_TRUE(forgot);
    EXPECT_EQ(tesk::testing::waitFor(repository.count()), 0);
    EXPECT_TRUE(preferences->contains(QStringLiteral("other")));
}

TEST_F(SchedulerTest, TheViewsAndTheEnrichmentKeepImagesInOneKindOfStore)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    struct Expected {
        ImageDiskStore *store;
        const char *folder;
        int maxFiles;
        qint64 staleSeconds;
    };
    // In days, the ages are 30 for the views' posters, 60 for their logos and 45 for the other
    // five stores.
    const Expected stores[] = {
        {&ImageDiskStore::posters(), "/images/tesk_posters_v1", 1200, 2'592'000},
        {&ImageDiskStore::logos(), "/images/tesk_logos_v1", 1500, 5'184'000},
        {&PosterCacheManager::instance(), "/tesk_posters", 450, 3'888'000},
        {&BackdropCacheManager::instance(), "/tesk_backdrops", 100, 3'888'000},
        {&LogoCacheManager::instance(), "/tesk_logos", 800, 3'888'000},
        {&RadioCacheManager::instance(), "/tesk_radio", 300, 3'888'000},
        {&GamesCacheManager::instance(), "/tesk_games", 120, 3'888'000},
    };
    for (const Expected &expected : stores) {
        EXPECT_EQ(expected.store->folder(), cache + QLatin1String(expected.folder));
        EXPECT_EQ(expected.store->maxFiles(), expected.maxFiles) << expected.folder;
        EXPECT_EQ(expected.store->staleSeconds(), expected.staleSeconds) << expected.folder;
    }

    // A file either kind of store kept is served from disk, by name of the address's hash.
    images.on("GET", QStringLiteral("/img/*"), Reply::withBody("downloaded", "image/png"));
    // The query is part of the address and so of the hash: the same picture with another query
    // would be another file, and the user name in it never shows in the file name.
    const QString address = images.baseUrl() + QStringLiteral("/img/kept.png?user=alice");
    const QString fileName =
            QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex()) +
            QStringLiteral(".img");
    // One store of each kind: the views' posters and the enrichment's backdrops.
    for (const Expected &expected : {stores[0], stores[3]}) {
        const QString folder = cache + QLatin1String(expected.folder);
        ASSERT_TRUE(tesk::testing::waitFor(expected.store->write(address, QByteArray("kept"))));
        ASSERT_TRUE(QFile::exists(folder + QLatin1Char('/') + fileName)) << expected.folder;
        // The host would answer "downloaded", so "kept" proves that the bytes came from disk.
        EXPECT_EQ(tesk::testing::waitFor(expected.store->fetch(address)), QByteArray("kept")) << expected.folder;
        // The folder is shared with the other tests, and one of them expects to find its stores
        // empty.
        tesk::testing::waitFor(expected.store->clear());
    }
    settle();
    EXPECT_EQ(images.requestCount(), 0);
}

TEST_F(SchedulerTest, LeavingHomeDropsWaitingDownloadsAndRunsTheWarmUpHook)
{
    // As the program's start-up plugs them in.
    StartupMemoryGuard::setMetadataQueueClearer([] { MetadataScheduler::instance().clearQueue(); });
    int warmUps = 0;
    // Called by the shell when the home section is left. It runs the real warm-up service and
    // counts the calls.
    ShellSeams::services().leftHome = [&warmUps] {
        ImageWarmupService::instance().onLeaveHome();
        ++warmUps;
    };
    const AppSection home{QStringLiteral("home"), QStringLiteral("Inicio"), ContentType::home, {}};
    const AppSection movies{QStringLiteral("movies"), QStringLiteral("Cine"), ContentType::movies, {}};
    const AppSection live{QStringLiteral("live"), QStringLiteral("TV"), ContentType::liveTv, {}};
    AppShellController shell;
    shell.applyDynamicSections({home, movies, live});
    ASSERT_EQ(shell.selectedId(), QStringLiteral("home"));

    auto gate = std::make_shared<Gate>();
    auto ended = std::make_shared<int>(0);
    auto failed = std::make_shared<bool>(false);
    std::vector<QCoro::Task<>> tasks;
    // All three share one gate: two start and raise its count to 2, the third waits.
    for (int i = 0; i < 3; ++i)
        tasks.push_back(track(scheduler.schedule(QStringLiteral("leave-%1").arg(i), gated(gate)), ended, failed));
    EXPECT_EQ(scheduler.waitingCount(), 1);

    shell.selectSection(movies);
    EXPECT_EQ(warmUps, 1);
    EXPECT_EQ(scheduler.waitingCount(), 0);
    // The end is seen without running the event loop, so leaving home clears the queue within
    // selectSection().
    EXPECT_EQ(*ended, 1); // the waiting one ended unrun
    // From movies to live and then back home: neither step leaves home, so the count stays at 1.
    shell.selectSection(live);
    shell.selectSection(home);
    EXPECT_EQ(warmUps, 1) << "only leaving home warms up";
    shell.selectSection(live);
    EXPECT_EQ(warmUps, 2);

    gate->open = true;
    ASSERT_TRUE(runUntil([&] { return *ended == 3; }, 1));
    EXPECT_EQ(gate->started, 2);
    // The hook refers to the local `warmUps` and is kept in an object that outlives this test, so
    // it has to be removed before the variable is gone.
    ShellSeams::services().leftHome = {};
    StartupMemoryGuard::setMetadataQueueClearer({});
}
