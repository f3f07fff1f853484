/*
 * Checks the path an image address takes: it is packed into an image source, unpacked by the
 * provider, answered from the memory cache, a disk store or a download, and decoded at the asked
 * size. Downloads come from a loopback server running on its own threads or from a recording stub,
 * so tests can count them and prove that a repeat was cached or joined. Most waits turn the Qt
 * event loop, because responses and coroutines finish there. Expiry, pauses and log windows run on
 * a manual clock that moves only when a test advances it. The named disk stores and the list of
 * recorded fetches outlive a single test, which is why addresses carry a query of their own and
 * the list is cleared before use.
 */
#include "shell/ui/image_provider.h"

#include "platform/memory/image_memory_cache.h"
#include "support/one_colour_png.h"
#include "support/provided_image.h"
#include "support/qt_printing.h"

#include <QBuffer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QTest>

#include <httplib.h>

#include "platform/async/clock.h"
#include "shell/ui/cached_image.h"
#include "shell/ui/image_disk_store.h"
#include "shell/ui/image_stats.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace tesk {
namespace {

// One flat opaque colour, so a test can check any pixel of the decoded picture as well as its
// size.
QByteArray pngBytes(int width, int height)
{
    return testing::oneColourPng(QSize(width, height), 0xFF2E7D32, QImage::Format_ARGB32);
}

// A loopback image server: "/poster.png" (40 x 20), "/slow.png" (the same after a
// pause), "/held.png" (the same once the test lets it go), anything else 404. Counts
// the requests it answers.
class ImageServer {
public:
    // The handlers run on the server's own threads, so each keeps its own copy of the PNG bytes
    // and counts through an atomic. A hit is counted before any pause or wait, which lets a test
    // see that a request has arrived while its answer is still outstanding.
    ImageServer()
    {
        const std::string png = pngBytes(40, 20).toStdString();
        m_server.Get("/poster.png", [this, png](const httplib::Request &, httplib::Response &res) {
            ++hits;
            res.set_content(png, "image/png");
        });
        m_server.Get("/slow.png", [this, png](const httplib::Request &, httplib::Response &res) {
            ++hits;
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a slow host: asks made meanwhile join
            res.set_content(png, "image/png");
        });
        m_server.Get("/held.png", [this, png](const httplib::Request &, httplib::Response &res) {
            ++hits;
            // Blocks this server thread until letGo() is called; requests made after that pass
            // straight through, because the shared future stays ready.
            m_letGo.wait();
            res.set_content(png, "image/png");
        });
        m_server.Get("/big.png", [this](const httplib::Request &, httplib::Response &res) {
            ++hits;
            // 9 x 1,048,576 = 9,437,184 bytes, the body used to go past the provider's size cap.
            res.set_content(std::string(9 * 1024 * 1024, 'x'), "image/png");
        });
        m_server.set_keep_alive_max_count(1); // so that stopping does not wait for idle connections
        // The port is bound before the thread starts, so url() gives the right port as soon as the
        // constructor returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~ImageServer()
    {
        // The order matters: a request still held in "/held.png" would keep its server thread
        // waiting and the join would not return. Letting go comes first, then stop() ends the
        // listening loop, and only then can the thread be joined.
        letGo();
        m_server.stop();
        m_thread.join();
    }
    QString url(const char *path) const
    {
        // The path is filled in last, so a percent sequence inside it is not taken for a
        // placeholder of the port.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path));
    }
    // Lets the requests of "/held.png" be answered.
    void letGo()
    {
        // A promise may be set only once and throws the second time. A test may call this before
        // the destructor does, so the exchange lets just the first caller through.
        if (!m_letGoGiven.exchange(true))
            m_letGoPromise.set_value();
    }
    std::atomic<int> hits{0};

private:
    std::promise<void> m_letGoPromise;
    // Taken from the promise above, so it has to be declared after it: members are initialised in
    // the order of declaration. It is shared because several requests may wait on it.
    std::shared_future<void> m_letGo = m_letGoPromise.get_future().share();
    std::atomic<bool> m_letGoGiven{false};
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

using Loaded = testing::ProvidedImage;

// Without a store name, the image is asked for with no disk store named in its source.
Loaded request(ImageProvider &provider, const QString &address, QSize size, const QString &store = QString())
{
    return testing::requestImage(provider, address, size, store);
}

// The addresses hold what a URL parser would change or cut off: a space, an accented letter, an
// escaped space, a query and a fragment. All of it has to come back character for character, or
// the download would ask for another address.
TEST(TeskImageProvider, AddressesSurviveTheImageSource)
{
    for (const QString &address : {QStringLiteral("http://host:8080/a b/póster.png?x=1&y=%20#frag"),
                                   QStringLiteral("https://cdn.example/p.jpg"), QStringLiteral("qrc:/img/a.png")}) {
        const QString source = ImageProvider::sourceFor(address);
        ASSERT_TRUE(source.startsWith(QStringLiteral("image://tesk/")));
        const QUrl url(source);
        // The same steps Qt Quick takes to get a provider's id from a source: drop the scheme and
        // the host, then the leading slash.
        const QString id = url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
        EXPECT_EQ(ImageProvider::addressFromId(id), address);
    }
}

TEST(TeskImageProvider, DecodeSizeKeepsTheAspectAndNeverEnlarges)
{
    struct Case {
        QSize original, requested, expected;
    };
    // The smaller of the two scales wins: 400 x 600 into 200 x 200 gives min(0.5, 0.333), so 133 x
    // 200. A side of 0 sets no bound, so 0 x 300 scales by 0.5 to 200 x 300. Both sides 0, or the
    // invalid default QSize, keep the original, and so does a box larger than the picture.
    const Case cases[] = {
        {{400, 600}, {200, 200}, {133, 200}}, {{400, 600}, {0, 300}, {200, 300}}, {{400, 600}, {100, 0}, {100, 150}},
        {{400, 600}, {0, 0}, {400, 600}},     {{400, 600}, {800, 800}, {400, 600}}, {{400, 600}, {}, {400, 600}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImageProvider::decodeSize(c.original, c.requested), c.expected)
                << c.requested.width() << "x" << c.requested.height();
}

TEST(TeskImageProvider, DownloadsDecodesAtTheAskedSizeAndServesRepeatsFromTheCache)
{
    ImageServer server;
    ImageMemoryCache cache;
    ImageProvider provider(&cache);

    // The 40 x 20 picture fits a 20 x 20 box at half its size, so 20 x 10 comes back.
    const Loaded first = request(provider, server.url("/poster.png"), QSize(20, 20));
    EXPECT_TRUE(first.error.isEmpty()) << qPrintable(first.error);
    EXPECT_EQ(first.image.size(), QSize(20, 10));
    EXPECT_EQ(cache.currentSize(), 1);
    // An image counts as live only while its load runs; once answered, it is found in the cache
    // instead.
    EXPECT_EQ(cache.liveImageCount(), 0);

    const Loaded again = request(provider, server.url("/poster.png"), QSize(20, 20));
    EXPECT_EQ(again.image.size(), QSize(20, 10));
    EXPECT_EQ(server.hits.load(), 1) << "a cached image was downloaded again";

    // Another decode size is another image.
    EXPECT_EQ(request(provider, server.url("/poster.png"), QSize()).image.size(), QSize(40, 20));
    EXPECT_EQ(cache.currentSize(), 2);
}

TEST(TeskImageProvider, FailuresAreReportedAndNotKept)
{
    ImageServer server;
    ImageMemoryCache cache;
    ImageProvider provider(&cache);
    // Three ways to fail: the server answers 404, the scheme is not supported, and a bare path is
    // no web address. Each must give an error text and a null image.
    for (const QString &address : {server.url("/missing.png"), QStringLiteral("ftp://example/a.png"),
                                   QStringLiteral("/nonexistent/file.png")}) {
        const Loaded loaded = request(provider, address, QSize(10, 10));
        EXPECT_FALSE(loaded.error.isEmpty()) << qPrintable(address);
        EXPECT_TRUE(loaded.image.isNull());
    }
    // A kept failure would be served to later requests, and a live entry left behind would make
    // them wait on a load that has ended.
    EXPECT_EQ(cache.currentSize(), 0);
    EXPECT_EQ(cache.liveImageCount(), 0);

    // The failure text names the host only: image addresses may carry credentials.
    const Loaded withCredentials = request(provider, server.url("/live/user/S3cr3tPw/logo.png?password=S3cr3tPw"), QSize(10, 10));
    EXPECT_TRUE(withCredentials.error.contains(QStringLiteral("127.0.0.1:"))) << qPrintable(withCredentials.error);
    EXPECT_FALSE(withCredentials.error.contains(QStringLiteral("S3cr3tPw"))) << qPrintable(withCredentials.error);
}

TEST(TeskImageProvider, ALoadInFlightWhenLiveImagesAreEmptiedStillAnswersButIsNotKept)
{
    ImageServer server;
    ImageMemoryCache cache;
    ImageProvider provider(&cache);
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(
            ImageProvider::sourceFor(server.url("/held.png")).mid(13), QSize()));
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    // The server holds its answer: the load is in flight while the images are emptied.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hits.load() == 1; }, 5000));
    EXPECT_EQ(cache.liveImageCount(), 1);
    // The load loses its live entry here. Its own caller must still be answered, but the result
    // may not enter the cache, since it belongs to what was just emptied.
    cache.clearLiveImages();
    server.letGo();
    ASSERT_TRUE(finished.wait(5000));
    std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
    EXPECT_EQ(factory->image().size(), QSize(40, 20));
    EXPECT_EQ(cache.currentSize(), 0);
}

TEST(TeskImageProvider, QmlImagesLoadThroughTheProvider)
{
    ImageServer server;
    ImageMemoryCache cache;
    QQmlEngine engine;
    // The engine takes ownership of the provider. The cache is declared before the engine and so
    // outlives the provider that points to it.
    engine.addImageProvider(QLatin1String(ImageProvider::kProviderId), new ImageProvider(&cache));
    QQmlComponent component(&engine);
    // Only the width is given, so the height follows from the picture: 40 x 20 becomes 20 x 10,
    // and the implicit width is 20.
    component.setData(QStringLiteral("import QtQuick\nImage { sourceSize.width: 20; source: \"%1\" }")
                              .arg(ImageProvider::sourceFor(server.url("/poster.png")))
                              .toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> image(component.create());
    ASSERT_TRUE(image) << qPrintable(component.errorString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return image->property("status").toInt() == 1; }, 5000)); // Image.Ready
    EXPECT_EQ(image->property("implicitWidth").toReal(), 20);
    EXPECT_EQ(cache.currentSize(), 1);
}

} // namespace
} // namespace tesk

namespace tesk {
namespace {

TEST(TeskImageProvider, LocalPathsAndFileAddressesFromPlaylistsAreRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    // A real, readable PNG is written and closed first, so the refusal below can only come from
    // the kind of address and not from a missing or broken file.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(8, 8));
    file.close();
    ImageMemoryCache cache;
    ImageProvider provider(&cache);
    // The same file in both spellings, as a bare path and as a file address.
    for (const QString &address : {path, QUrl::fromLocalFile(path).toString()}) {
        const Loaded loaded = request(provider, address, QSize());
        EXPECT_TRUE(loaded.image.isNull()) << qPrintable(address);
        EXPECT_FALSE(loaded.error.isEmpty());
    }
}

TEST(TeskImageProvider, ABodyOverTheImageCapIsAFailure)
{
    ImageServer server;
    ImageMemoryCache cache;
    ImageProvider provider(&cache);
    const Loaded loaded = request(provider, server.url("/big.png"), QSize(10, 10));
    EXPECT_TRUE(loaded.image.isNull());
    EXPECT_FALSE(loaded.error.isEmpty());
}

TEST(TeskImageDiskStore, ASecondRunIsServedFromTheStoreWhoseFilesAreNamedByAHash)
{
    ImageServer server;
    // The address carries a name and a password in its query, which must show up neither in the
    // file names nor through readable file permissions.
    const QString address = server.url("/poster.png?user=alice&password=S3cr3t");
    {
        ImageMemoryCache cache;
        ImageProvider provider(&cache);
        EXPECT_EQ(request(provider, address, QSize(20, 10), QStringLiteral("tesk_posters_v1")).image.size(),
                  QSize(20, 10));
    }
    {
        // With an empty memory cache and a new provider, only the disk store can answer without a
        // second hit on the server.
        ImageMemoryCache cache; // a new run: nothing in memory
        ImageProvider provider(&cache);
        EXPECT_FALSE(request(provider, address, QSize(20, 10), QStringLiteral("tesk_posters_v1")).image.isNull());
    }
    EXPECT_EQ(server.hits.load(), 1) << "the second run downloaded again";
    const QString folder = ImageDiskStore::posters().folder();
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    // Every file in the folder is checked, as a plain-text name next to the hashed one would give
    // the address away too.
    for (const QString &name : files)
        EXPECT_FALSE(name.contains(QStringLiteral("S3cr3t")) || name.contains(QStringLiteral("poster")));
    const QFileInfo info(folder + QLatin1Char('/') + ImageDiskStore::fileNameFor(address));
    ASSERT_TRUE(info.exists());
    // Only the owner may read or write the file: all the group and other bits must be clear.
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
}

TEST(TeskImageDiskStore, KeepsAtMostItsFileLimit)
{
    // Last use is told apart by time, so the clock is moved by hand; files written within the same
    // instant would have no certain order.
    ScopedManualClock clock;
    QTemporaryDir dir;
    ImageDiskStore store({"tesk_posters_v1", 1200, 2'592'000}, dir.path());
    const auto address = [](int i) { return QStringLiteral("https://img.example.com/%1.jpg").arg(i); };
    const auto stored = [&](int i) {
        return QFile::exists(store.folder() + u'/' + ImageDiskStore::fileNameFor(address(i)));
    };
    // 1,201 writes against a limit of 1,200 push out exactly one file, number 0. Each write is
    // waited for before the clock moves, so the files' times follow their numbers.
    for (int i = 0; i < 1201; ++i) {
        ASSERT_TRUE(testing::waitFor(store.write(address(i), "x")));
        clock->advance(1000); // each file a second younger than the one before
    }
    EXPECT_EQ(store.fileCount(), 1200);
    EXPECT_FALSE(stored(0)) << "the least recently used file goes";
    EXPECT_TRUE(stored(1));
    EXPECT_TRUE(stored(1200));
}

TEST(TeskImageDiskStore, AFileReadSinceItWasWrittenOutlivesOlderOnesAndAClearedStoreCountsAgain)
{
    ScopedManualClock clock;
    QTemporaryDir dir;
    ImageDiskStore store({"tesk_posters_v1", 3, 2'592'000}, dir.path());
    const auto address = [](int i) { return QStringLiteral("https://img.example.com/%1.jpg").arg(i); };
    const auto stored = [&](int i) {
        return QFile::exists(store.folder() + u'/' + ImageDiskStore::fileNameFor(address(i)));
    };
    // An ASSERT needs a function returning void and leaves only this lambda when it fails, not the
    // test around it.
    const auto writeAt = [&](int i) {
        ASSERT_TRUE(testing::waitFor(store.write(address(i), "x")));
        clock->advance(1000);
    };
    writeAt(0);
    writeAt(1);
    writeAt(2);
    // Reading file 0 after the three writes makes the order of use 1, 2, 0. The write of file 3
    // then goes over the limit of three and takes file 1, although file 0 was written earlier.
    ASSERT_TRUE(testing::waitFor(store.read(address(0)))) << "a read marks the file used now";
    clock->advance(1000);
    writeAt(3);
    EXPECT_TRUE(stored(0));
    EXPECT_FALSE(stored(1)) << "the least recently used file goes, not the one read since";
    EXPECT_EQ(store.fileCount(), 3);

    testing::waitFor(store.clear());
    EXPECT_EQ(store.fileCount(), 0);
    // Four writes into the emptied store: the fourth goes over the limit and drops file 10,
    // leaving 11, 12 and 13. That holds only if the count starts again from zero after a clear.
    for (int i = 10; i < 14; ++i)
        writeAt(i);
    EXPECT_EQ(store.fileCount(), 3);
    EXPECT_FALSE(stored(10));
    EXPECT_TRUE(stored(11) && stored(12) && stored(13));
}

// A poster store in `folder` whose downloads are noted in `downloads` and give the
// address as the picture's bytes, `delayMs` later.
std::unique_ptr<ImageDiskStore> recordingStore(const QString &folder, std::shared_ptr<QStringList> downloads,
                                                   qint64 delayMs)
{
    // The last argument takes the place of the real download. The list is shared by pointer, so
    // the test and the store can each outlive the other's hold on it, while the address is passed
    // by value and lives in the coroutine's own frame across the sleep.
    return std::make_unique<ImageDiskStore>(
            ImageStoreLimits{"tesk_posters_v1", 1200, 2'592'000}, folder,
            [downloads, delayMs](QString address) -> QCoro::Task<std::optional<QByteArray>> {
                *downloads << address;
                // With no delay the download ends without suspending, so tests that pass 0 need
                // not advance any clock.
                if (delayMs > 0)
                    co_await Clock::instance().sleepMs(delayMs);
                co_return std::optional<QByteArray>(address.toUtf8());
            });
}

TEST(TeskImageDiskStore, FetchesOfAnAddressInFlightJoinItsDownload)
{
    // Held-Down prefetches ask for the same posters again while their downloads run:
    // each address is downloaded once, and every caller gets its bytes.
    ScopedManualClock clock;
    QTemporaryDir dir;
    auto downloads = std::make_shared<QStringList>();
    const std::unique_ptr<ImageDiskStore> recording = recordingStore(dir.path(), downloads, 100);
    ImageDiskStore &store = *recording;
    const QString a = QStringLiteral("https://img.example.com/a.jpg");
    const QString b = QStringLiteral("https://img.example.com/b.jpg");
    std::vector<QCoro::Task<std::optional<QByteArray>>> fetches;
    fetches.push_back(store.fetch(a));
    fetches.push_back(store.fetch(b));
    fetches.push_back(store.fetch(a));
    // Waits until both downloads have noted their address. They then sleep on the manual clock, so
    // the fetch after this is sure to meet a download of the same address in flight.
    ASSERT_TRUE(testing::pumpUntil([&] { return downloads->size() == 2; }));
    fetches.push_back(store.fetch(a));
    // Ends both sleeps at once; until here no download could finish, however long the event loop
    // ran.
    clock->advance(100);
    ASSERT_TRUE(testing::pumpUntil([&] {
        return std::all_of(fetches.begin(), fetches.end(), [](const auto &task) { return task.isReady(); });
    }));
    // Each fetch reads the disk in a worker first, so the two downloads start in either order.
    QStringList started = *downloads;
    started.sort();
    EXPECT_EQ(started, (QStringList{a, b}));
    const QList<QByteArray> expected{a.toUtf8(), b.toUtf8(), a.toUtf8(), a.toUtf8()};
    // The results are matched to the order of the calls: the three fetches of the first address
    // share one download, yet each gets the bytes.
    for (size_t i = 0; i < fetches.size(); ++i)
        EXPECT_EQ(testing::waitFor(std::move(fetches[i])), std::optional<QByteArray>(expected[int(i)])) << i;

    // Once it has ended, a fetch reads the stored file instead of joining anything.
    EXPECT_EQ(testing::waitFor(store.fetch(a)), std::optional<QByteArray>(a.toUtf8()));
    EXPECT_EQ(downloads->size(), 2);
}

TEST(TeskImageDiskStore, AWarmingWithinTwoSecondsOfAFetchTakesTheAddressAsStored)
{
    // Held-key prefetches ask for the same posters many times a second: an address
    // fetched in the last two seconds is not read (nor downloaded) again.
    ScopedManualClock clock;
    QTemporaryDir dir;
    auto downloads = std::make_shared<QStringList>();
    const std::unique_ptr<ImageDiskStore> recording = recordingStore(dir.path(), downloads, 0);
    ImageDiskStore &store = *recording;
    const QString a = QStringLiteral("https://img.example.com/a.jpg");
    const QString file = store.folder() + u'/' + ImageDiskStore::fileNameFor(a);
    testing::waitFor(store.warm(a));
    EXPECT_EQ(*downloads, QStringList{a});
    ASSERT_TRUE(QFile::exists(file));
    // Its file gone, a warming 1,999 ms later still takes it as stored.
    QFile::remove(file);
    clock->advance(1'999);
    testing::waitFor(store.warm(a));
    EXPECT_EQ(downloads->size(), 1);
    EXPECT_FALSE(QFile::exists(file));
    // Two seconds after the fetch, the store is asked again: the file is missing, so
    // the address is downloaded again.
    clock->advance(1);
    testing::waitFor(store.warm(a));
    EXPECT_EQ(downloads->size(), 2);
    EXPECT_TRUE(QFile::exists(file));
    // A cleared store forgets what it fetched.
    testing::waitFor(store.clear());
    testing::waitFor(store.warm(a));
    EXPECT_EQ(downloads->size(), 3);
}

TEST(TeskImageDiskStore, APosterAndItsBlurredBackdropAreDownloadedOnce)
{
    // A hero shows the focused title's picture twice: as its poster and blurred behind
    // it, from two stores. Whether both ask at once or one after the other, the
    // address is downloaded once.
    ImageServer server;
    ImageMemoryCache cache;
    ImageProvider provider(&cache);
    // The spy is declared after the response it watches, so it is destroyed first.
    struct Asked {
        std::unique_ptr<QQuickImageResponse> response;
        std::unique_ptr<QSignalSpy> finished;
    };
    const auto ask = [&provider](const QString &address, const char *store, QSize size) {
        Asked asked;
        asked.response.reset(provider.requestImageResponse(
                ImageProvider::sourceFor(address, QLatin1String(store)).mid(13), size));
        // Attached before the event loop runs again, so a quick answer is not missed.
        asked.finished = std::make_unique<QSignalSpy>(asked.response.get(), &QQuickImageResponse::finished);
        return asked;
    };
    const auto answered = [](const Asked &asked) {
        // The count is looked at first because wait() reports only a signal that comes after it is
        // called; the second response may have finished while the first was waited for.
        EXPECT_TRUE(asked.finished->count() > 0 || asked.finished->wait(5000));
        const std::unique_ptr<QQuickTextureFactory> factory(asked.response->textureFactory());
        return factory ? factory->image().size() : QSize();
    };

    // The query makes this a different address from the one used further down, so the second half
    // does not find a file stored by the first. The server matches the path alone and answers
    // both.
    const QString together = server.url("/slow.png?hero=together");
    const Asked poster = ask(together, "tesk_posters_v1", QSize(40, 20));
    // Asked while the slow answer to the first is still 300 ms away, and from another store, so
    // joining has to work across stores.
    const Asked blurred = ask(together, "tesk_blurred_backdrops", QSize(20, 10));
    EXPECT_EQ(answered(poster), QSize(40, 20));
    EXPECT_EQ(answered(blurred), QSize(20, 10));
    EXPECT_EQ(server.hits.load(), 1) << "the poster and its blurred backdrop were both downloaded";

    const QString apart = server.url("/poster.png?hero=apart");
    // Here the first answer is complete before the second is asked for, so the backdrop must find
    // the bytes already stored for the poster. The hits run on from the first half, hence 2.
    EXPECT_EQ(answered(ask(apart, "tesk_posters_v1", QSize(40, 20))), QSize(40, 20));
    EXPECT_EQ(answered(ask(apart, "tesk_blurred_backdrops", QSize(20, 10))), QSize(20, 10));
    EXPECT_EQ(server.hits.load(), 2) << "a stored poster was downloaded again for its blurred backdrop";
}

TEST(TeskImageDiskStore, AFileOlderThanThirtyDaysIsFetchedAgain)
{
    ScopedManualClock clock;
    ImageServer server;
    const QString address = server.url("/poster.png?aged=1");
    // Each call starts with an empty memory cache, so a picture that causes no hit came from the
    // disk store.
    auto load = [&] {
        ImageMemoryCache cache;
        ImageProvider provider(&cache);
        return request(provider, address, QSize(), QStringLiteral("tesk_posters_v1"));
    };
    EXPECT_FALSE(load().image.isNull());
    // 29 days after the download the file still serves. This read must not renew its age: two days
    // later it counts as 31 days old and not as 2.
    clock->setWallTime(clock->now().addDays(29));
    EXPECT_FALSE(load().image.isNull());
    EXPECT_EQ(server.hits.load(), 1);
    clock->setWallTime(clock->now().addDays(2)); // 31 days old
    EXPECT_FALSE(load().image.isNull());
    EXPECT_EQ(server.hits.load(), 2);
}

TEST(TeskImageDiskStore, AFileAPowerCutToreIsFetchedAgain)
{
    // Stores write without waiting for the disk: a file cut short, emptied or written by
    // something else is dropped and downloaded again, never served.
    QTemporaryDir dir;
    auto downloads = std::make_shared<QStringList>();
    const std::unique_ptr<ImageDiskStore> recording = recordingStore(dir.path(), downloads, 0);
    ImageDiskStore &store = *recording;
    const QString a = QStringLiteral("https://img.example.com/torn.jpg");
    const QString file = store.folder() + u'/' + ImageDiskStore::fileNameFor(a);
    // The stub gives the address itself as the picture, so every whole answer below equals the
    // address.
    ASSERT_EQ(testing::waitFor(store.fetch(a)), a.toUtf8());
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray whole = written.readAll();
    written.close();
    // The stored file begins with the address and is longer than it, which lets a reader tell
    // whether the file is complete and belongs to that address.
    EXPECT_TRUE(whole.startsWith(a.toUtf8()));
    EXPECT_EQ(testing::waitFor(store.read(a)), a.toUtf8()) << "a whole file is served";

    // Five kinds of damage: the last byte missing, only the first five bytes left, an empty file,
    // the bare address with nothing after it, and a first character that no longer matches the
    // address. The copy keeps the replace from changing the whole bytes.
    const QByteArray torn[] = {whole.left(whole.size() - 1), whole.left(5), QByteArray(), a.toUtf8(),
                               QByteArray(whole).replace(0, 1, "X")};
    for (const QByteArray &bytes : torn) {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(bytes);
        damaged.close();
        // Must be no value at all; an empty byte array would pass for a picture.
        EXPECT_EQ(testing::waitFor(store.read(a)), std::nullopt) << bytes.size();
        EXPECT_FALSE(QFile::exists(file)) << "the torn file is dropped";
        // Noted in each round, because every damaged file adds one more download to the list.
        const qsizetype before = downloads->size();
        EXPECT_EQ(testing::waitFor(store.fetch(a)), a.toUtf8());
        EXPECT_EQ(downloads->size(), before + 1) << "and fetched again";
    }
}

TEST(TeskCachedImage, DecodeSizesAndSources)
{
    // Logos are decoded at twice the given side, 2 x 36.5 = 73, whereas the poster's sides are cut
    // down to whole pixels: 120.7 to 120 and 177.9 to 177.
    EXPECT_EQ(CachedImage::logoDecodeSize(36.5), QSize(73, 73));
    EXPECT_EQ(CachedImage::coverDecodeSize(), QSize(216, 236));
    EXPECT_EQ(CachedImage::posterDecodeSize(120.7, 177.9), QSize(120, 177));
    EXPECT_EQ(CachedImage::heroDecodeSize(), QSize(1280, 720));
    EXPECT_TRUE(CachedImage::posterSource(QString()).isEmpty()) << "an empty address never touches a store";
}

// Addresses in the order in which the stub fetchers below were called. It is shared by several
// tests, so each clears it before starting a prewarm.
QStringList g_fetched;
// Stands in for a download that takes 10 ms of manual time, which makes visible that a group waits
// for the one before it.
QCoro::Task<> recordAndWait(QString address, ImageDiskStore *)
{
    g_fetched << address;
    co_await Clock::instance().sleepMs(10);
}
// Ends at once, so any waiting seen with it is the prewarm's own pause.
QCoro::Task<> recordAtOnce(QString address, ImageDiskStore *)
{
    g_fetched << address;
    co_return;
}

TEST(TeskCachedImage, PrewarmGroupsPostersBySixAndLogosByBatchWithAPause)
{
    ScopedManualClock clock;
    QStringList posters;
    for (int i = 0; i < 13; ++i)
        posters << QStringLiteral("http://img/%1").arg(i);
    // An empty address among the first six. It has to be dropped before grouping: if it took a
    // place, the first group would fetch 5 and not 6.
    posters.insert(3, QString());
    g_fetched.clear();
    // 13 posters go out as 6, 6 and 1, each group starting when the downloads of the one before
    // have ended, here after 10 ms.
    auto warming = CachedImage::prewarmPosters(posters, &recordAndWait);
    EXPECT_EQ(g_fetched.size(), 6);
    clock->advance(10);
    EXPECT_EQ(g_fetched.size(), 12);
    clock->advance(10);
    EXPECT_EQ(g_fetched.size(), 13);
    EXPECT_FALSE(g_fetched.contains(QString()));

    QStringList logos;
    for (int i = 0; i < 45; ++i)
        logos << QStringLiteral("http://logo/%1").arg(i);
    g_fetched.clear();
    QObject screen;
    // 45 logos in batches of 20 go out as 20, 20 and 5 with 50 ms between them: nothing more at 49
    // ms, the second batch at 50. The prewarm ends with the last batch and adds no pause after it.
    auto logoWarming = CachedImage::prewarmLogos(&screen, logos, 20, &recordAtOnce);
    EXPECT_EQ(g_fetched.size(), 20);
    clock->advance(49);
    EXPECT_EQ(g_fetched.size(), 20);
    clock->advance(1);
    EXPECT_EQ(g_fetched.size(), 40);
    clock->advance(50);
    EXPECT_EQ(g_fetched.size(), 45);
    EXPECT_TRUE(logoWarming.isReady());

    // The screen that wanted the logos closes during a pause: the prewarm ends there,
    // fetching nothing more and leaving nothing parked on the clock.
    g_fetched.clear();
    auto closing = std::make_unique<QObject>();
    auto cutShort = CachedImage::prewarmLogos(closing.get(), logos, 20, &recordAtOnce);
    ASSERT_EQ(g_fetched.size(), 20);
    // The pause is the only thing waiting on the clock, so the count of 0 after the screen goes
    // shows that this very wait was ended.
    ASSERT_EQ(clock->pendingCount(), 1);
    closing.reset();
    EXPECT_TRUE(cutShort.isReady());
    EXPECT_EQ(clock->pendingCount(), 0);
    clock->advance(100);
    EXPECT_EQ(g_fetched.size(), 20);

    // It closes while a logo of the batch is still downloading: the prewarm ends once
    // that download is in, without touching the screen that went.
    g_fetched.clear();
    auto downloading = std::make_unique<QObject>();
    // With a batch of one, the prewarm is waiting for its first download, not in a pause, when the
    // screen is destroyed. It can end only when the 10 ms are over, and must then start neither a
    // pause nor a second logo.
    auto endsAfterTheDownload = CachedImage::prewarmLogos(downloading.get(), logos, 1, &recordAndWait);
    ASSERT_EQ(g_fetched.size(), 1);
    downloading.reset();
    clock->advance(10);
    EXPECT_TRUE(endsAfterTheDownload.isReady());
    EXPECT_EQ(clock->pendingCount(), 0);
    clock->advance(100);
    EXPECT_EQ(g_fetched.size(), 1);
}


// An inline logo address of `bytes` (a PNG, possibly followed by padding its decoder ignores).
QString inlineAddress(const QByteArray &bytes)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// `png` padded with zero bytes so that its Base64 text is exactly `chars` long.
QByteArray paddedTo(QByteArray png, qsizetype chars)
{
    // Four Base64 characters hold three bytes, so 2,097,152 characters need 2,097,152 / 4 x 3 =
    // 1,572,864 bytes. The length must be a multiple of 4 and leave room for the PNG itself; a
    // whole number of triples then adds no "=" at the end.
    png.append(QByteArray(chars / 4 * 3 - png.size(), '\0'));
    return png;
}

TEST(TeskImageProvider, InlineLogosAreDecodedFromTheAddressWithoutAnyDownload)
{
    ImageMemoryCache cache;
    ImageProvider provider(&cache);
    const QString address = inlineAddress(pngBytes(40, 20));
    const Loaded loaded = request(provider, address, QSize(20, 20), QStringLiteral("tesk_logos_v1"));
    EXPECT_TRUE(loaded.error.isEmpty()) << qPrintable(loaded.error);
    EXPECT_EQ(loaded.image.size(), QSize(20, 10));
    // The colour shows that the bytes in the address were really decoded, not just that a picture
    // of the right size came back.
    EXPECT_EQ(loaded.image.pixel(5, 5), 0xFF2E7D32u);
    EXPECT_EQ(cache.currentSize(), 1);
    EXPECT_TRUE(QDir(ImageDiskStore::logos().folder()).entryList(QDir::Files).isEmpty())
            << "nothing went through the logo store";
    // The text after the last comma is the image.
    EXPECT_FALSE(request(provider, QStringLiteral("data:image/png;name=a,b;base64,")
                                           + QString::fromLatin1(pngBytes(4, 4).toBase64()), QSize())
                         .image.isNull());

    // Warming the logo store fetches web addresses only.
    g_fetched.clear();
    QObject screen;
    // Of the three addresses only the web one reaches the fetcher: the inline one needs no
    // download and the ftp one is not accepted.
    auto warming = CachedImage::prewarmLogos(&screen, {address, QStringLiteral("ftp://x/a.png"),
                                                  QStringLiteral("https://logo/1.png")}, 10, &recordAtOnce);
    EXPECT_EQ(g_fetched, QStringList{QStringLiteral("https://logo/1.png")});
}

TEST(TeskImageProvider, MalformedOversizedAndTooLongInlineLogosAreRefused)
{
    ImageMemoryCache cache;
    ImageProvider provider(&cache);
    struct Case {
        const char *what;
        QString address;
        bool shown;
    };
    const QByteArray png = pngBytes(8, 8);
    // Pairs on either side of each limit: 4,096 pixels is allowed and 4,097 refused, in width and
    // in height alike. The length limit counts the Base64 text without the 22 characters before
    // it; 2,097,156 is the next length that whole groups of four can reach.
    const Case cases[] = {
        {"not Base64", QStringLiteral("data:image/png;base64,@@not-base64@@"), false},
        {"no image", QStringLiteral("data:image/png;base64,") + QString::fromLatin1(QByteArray("hello").toBase64()), false},
        {"empty", QStringLiteral("data:image/png;base64,"), false},
        {"4,096 wide", inlineAddress(pngBytes(4096, 1)), true},
        {"4,097 wide", inlineAddress(pngBytes(4097, 1)), false},
        {"4,097 high", inlineAddress(pngBytes(1, 4097)), false},
        {"2,097,152 characters", inlineAddress(paddedTo(png, 2'097'152)), true},
        {"2,097,156 characters", inlineAddress(paddedTo(png, 2'097'156)), false},
    };
    for (const Case &c : cases) {
        const Loaded loaded = request(provider, c.address, QSize(16, 16));
        // A picture and an error exclude each other, so one flag decides both checks.
        EXPECT_EQ(!loaded.image.isNull(), c.shown) << c.what << ": " << qPrintable(loaded.error);
        EXPECT_EQ(loaded.error.isEmpty(), c.shown) << c.what;
    }
    EXPECT_EQ(cache.liveImageCount(), 0);
}

// One rule for every logo view (live rows, radio cards, the now-playing bar) and the
// logo store's prewarming: the playlist's address trimmed, then only web and inline
// images; an inline one is decoded from the address, never downloaded.
TEST(TeskCachedImage, LogoAddressesAreTrimmedAndOnlyWebAndInlineOnesShown)
{
    struct Case {
        const char *address;
        const char *accepted;
        const char *store; // where the view's source reads it: the logo store, inline, or nowhere
    };
    // Blanks, tabs and line ends around the address go, but its letters stay as written: "HTTP" is
    // recognised and kept in capitals. Being inline is not enough, since a data address must hold
    // an image; everything else gives an empty address and an empty source.
    const Case cases[] = {
        {"http://img.test/a.png", "http://img.test/a.png", "tesk_logos_v1"},
        {" https://img.test/a.png ", "https://img.test/a.png", "tesk_logos_v1"},
        {"\tHTTP://img.test/b.png\n", "HTTP://img.test/b.png", "tesk_logos_v1"},
        {"data:image/png;base64,AAAA", "data:image/png;base64,AAAA", "inline"},
        {" data:image/png;base64,AAAA", "data:image/png;base64,AAAA", "inline"},
        {"ftp://img.test/a.png", "", ""},
        {"file:///etc/passwd", "", ""},
        {"/home/user/a.png", "", ""},
        {"qrc:/img/a.png", "", ""},
        {"javascript:alert(1)", "", ""},
        {"data:text/html,<b>x</b>", "", ""},
        {"   ", "", ""},
        {"", "", ""},
    };
    QStringList addresses;
    for (const Case &c : cases) {
        const QString address = QString::fromUtf8(c.address);
        addresses << address;
        const QString accepted = QString::fromUtf8(c.accepted);
        SCOPED_TRACE(c.address);
        EXPECT_EQ(CachedImage::acceptedLogo(address), accepted);
        const QString source = CachedImage::logoSource(address);
        // An inline logo's source names no store, a web logo's names the logo store, and a refused
        // one has no source, so a view has nothing to load.
        if (qstrcmp(c.store, "inline") == 0)
            EXPECT_EQ(source, ImageProvider::sourceFor(accepted));
        else if (*c.store)
            EXPECT_EQ(source, ImageProvider::sourceFor(accepted, QString::fromLatin1(c.store)));
        else
            EXPECT_TRUE(source.isEmpty()) << source.toStdString();
    }
    // Prewarming downloads the accepted web addresses only, trimmed.
    g_fetched.clear();
    QObject screen;
    // The batch of 20 holds all the accepted logos, so they are fetched at once and no pause needs
    // the clock.
    auto warming = CachedImage::prewarmLogos(&screen, addresses, 20, &recordAtOnce);
    EXPECT_EQ(g_fetched, (QStringList{QStringLiteral("http://img.test/a.png"), QStringLiteral("https://img.test/a.png"),
                                      QStringLiteral("HTTP://img.test/b.png")}));
}

TEST(TeskImageStats, OneLoadedAndOneFailedPosterGiveOneLineTwoSecondsAfterTheFirstEvent)
{
    ScopedManualClock clock;
    // Captured log lines are shared by all tests, so those of earlier ones are thrown away first.
    testing::LogCapture::clear();
    // Creating a probe starts its measurement and counts as a request, so the two seconds run from
    // here and not from the first picture.
    TimedPosterProbe loaded;
    TimedPosterProbe failed;
    clock->advance(480);
    loaded.imageReady();
    failed.imageFailed();
    loaded.imageReady(); // reported once only
    // 480 + 1,519 = 1,999 ms, one short of the line being written. At 2,000 it reports 2 asked
    // for, 1 loaded and 1 failed, so 2 - 1 - 1 = 0 are pending.
    clock->advance(1519);
    EXPECT_TRUE(testing::LogCapture::perfTexts().filter(QStringLiteral("IMG ")).isEmpty());
    clock->advance(1);
    EXPECT_EQ(testing::LogCapture::perfTexts().filter(QStringLiteral("IMG ")),
              QStringList{QStringLiteral("IMG pedidas=2 cargadas=1 fallidas=1 pend=0 avg=480ms max=480ms")});
}

TEST(TeskImageStats, APosterGivenAnotherTitleIsMeasuredAgainFromItsRestart)
{
    ScopedManualClock clock;
    testing::LogCapture::clear();
    TimedPosterProbe reused;
    clock->advance(480);
    reused.imageReady();
    clock->advance(100);
    // Counts as a second request and measures from 580 ms, so the picture ready at 780 ms took 200
    // ms and not 780.
    reused.restart();
    clock->advance(200);
    reused.imageReady();
    reused.imageReady(); // the second title is reported once too
    // 480 + 100 + 200 + 1,219 = 1,999 ms since the probe was created: the restart does not move
    // the two-second window. The line then gives an average of (480 + 200) / 2 = 340 ms and a
    // maximum of 480.
    clock->advance(1219);
    EXPECT_TRUE(testing::LogCapture::perfTexts().filter(QStringLiteral("IMG ")).isEmpty());
    clock->advance(1);
    EXPECT_EQ(testing::LogCapture::perfTexts().filter(QStringLiteral("IMG ")),
              QStringList{QStringLiteral("IMG pedidas=2 cargadas=2 fallidas=0 pend=0 avg=340ms max=480ms")});
}

} // namespace
} // namespace tesk
