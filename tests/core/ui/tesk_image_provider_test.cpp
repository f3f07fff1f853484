/*
 * Drives TeskImageProvider against a real HTTP server on the loopback address and checks what
 * comes back. An address is turned into an image source and its id handed to the provider; the
 * answer is awaited, then the picture or error text is compared along with the state of the
 * ImageMemoryCache. The tests that load build the server, the cache and the provider in that
 * order, so the cache outlives the provider that points to it. The last test goes through a QML
 * engine instead of calling the provider directly.
 */
#include "core/ui/tesk_image_provider.h"

#include "core/platform/image_memory_cache.h"
#include "support/qt_printing.h"

#include <QBuffer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QTest>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace tesk {
namespace {

// Encodes a one-colour picture in memory. The buffer writes straight into the byte array, so the
// array holds the whole PNG once save() returns. The fill is needed because a new QImage has
// uninitialised pixels.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(0xFF2E7D32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A loopback image server: "/poster.png" (40 x 20), "/slow.png" (the same after a
// pause), anything else 404. Counts the requests it answers.
class ImageServer {
public:
    ImageServer()
    {
        // Encoded once and captured by value in both handlers, which run on the server's threads
        // long after this local is gone.
        const std::string png = pngBytes(40, 20).toStdString();
        m_server.Get("/poster.png", [this, png](const httplib::Request &, httplib::Response &res) {
            ++hits;
            res.set_content(png, "image/png");
        });
        m_server.Get("/slow.png", [this, png](const httplib::Request &, httplib::Response &res) {
            ++hits;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            res.set_content(png, "image/png");
        });
        m_server.set_keep_alive_max_count(1); // so that stopping does not wait for idle connections
        // The system picks a free port, so tests running side by side do not collide. Binding
        // comes before the thread starts, so m_port is set by the time url() can be called.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~ImageServer()
    {
        // stop() makes listen_after_bind() return, and only then can join() end. Destroying a
        // thread that is still joinable would terminate the program.
        m_server.stop();
        m_thread.join();
    }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path));
    }
    // Atomic because the handlers raise it on server threads while the test reads it on its own. A
    // 404 does not raise it.
    std::atomic<int> hits{0};

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// The outcome of one load, copied out of the response so that it outlives it. On failure the image
// stays null and the error holds the text.
struct Loaded {
    QImage image;
    QString error;
};

Loaded request(TeskImageProvider &provider, const QString &address, QSize size)
{
    std::unique_ptr<QQuickImageResponse> response(
            provider.requestImageResponse(TeskImageProvider::sourceFor(address).mid(QStringLiteral("image://tesk/").size()), size));
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    // The count is looked at first because wait() only notices a signal emitted while it waits.
    // EXPECT is used since a fatal assertion cannot stand in a function that returns a value.
    EXPECT_TRUE(finished.count() > 0 || finished.wait(5000)) << "no answer for " << qPrintable(address);
    Loaded loaded;
    loaded.error = response->errorString();
    // textureFactory() hands ownership to the caller, and gives null when there is no picture.
    std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
    if (factory)
        loaded.image = factory->image();
    return loaded;
}

TEST(TeskImageProvider, AddressesSurviveTheImageSource)
{
    // The first address has a space, an accent, a query, a fragment and an existing %20, which
    // must come back as %20 and not as a space.
    for (const QString &address : {QStringLiteral("http://host:8080/a b/póster.png?x=1&y=%20#frag"),
                                   QStringLiteral("https://cdn.example/p.jpg"), QStringLiteral("qrc:/img/a.png")}) {
        const QString source = TeskImageProvider::sourceFor(address);
        ASSERT_TRUE(source.startsWith(QStringLiteral("image://tesk/")));
        // Takes the source apart as a URL, keeping what follows the host and dropping the leading
        // slash. A "?" or "#" left bare in the source would be split off as its query or fragment
        // here.
        const QUrl url(source);
        const QString id = url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
        EXPECT_EQ(TeskImageProvider::addressFromId(id), address);
    }
}

TEST(TeskImageProvider, DecodeSizeKeepsTheAspectAndNeverEnlarges)
{
    struct Case {
        QSize original, requested, expected;
    };
    // 400 x 600 into 200 x 200 is limited by the height: 200 / 600 is a third, so the width is
    // 133. A zero side is free and follows the other, so 0 x 300 gives 200 x 300. With both sides
    // zero, an invalid size or a box larger than the picture, the original size stays.
    const Case cases[] = {
        {{400, 600}, {200, 200}, {133, 200}}, {{400, 600}, {0, 300}, {200, 300}}, {{400, 600}, {100, 0}, {100, 150}},
        {{400, 600}, {0, 0}, {400, 600}},     {{400, 600}, {800, 800}, {400, 600}}, {{400, 600}, {}, {400, 600}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TeskImageProvider::decodeSize(c.original, c.requested), c.expected)
                << c.requested.width() << "x" << c.requested.height();
}

TEST(TeskImageProvider, DownloadsDecodesAtTheAskedSizeAndServesRepeatsFromTheCache)
{
    ImageServer server;
    ImageMemoryCache cache;
    TeskImageProvider provider(&cache);

    const Loaded first = request(provider, server.url("/poster.png"), QSize(20, 20));
    EXPECT_TRUE(first.error.isEmpty()) << qPrintable(first.error);
    // The 40 x 20 poster fits a 20 x 20 box at half its size.
    EXPECT_EQ(first.image.size(), QSize(20, 10));
    EXPECT_EQ(cache.currentSize(), 1);
    // The response and the factory were destroyed inside request(), so nothing is live any more
    // while the decoded image stays in the cache.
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
    TeskImageProvider provider(&cache);
    // Three ways to fail: the server answers 404, the scheme is not one that is loaded, and the
    // local file does not exist.
    for (const QString &address : {server.url("/missing.png"), QStringLiteral("ftp://example/a.png"),
                                   QStringLiteral("/nonexistent/file.png")}) {
        const Loaded loaded = request(provider, address, QSize(10, 10));
        EXPECT_FALSE(loaded.error.isEmpty()) << qPrintable(address);
        EXPECT_TRUE(loaded.image.isNull());
    }
    EXPECT_EQ(cache.currentSize(), 0);
    EXPECT_EQ(cache.liveImageCount(), 0);

    // The failure text names the host only: image addresses may carry credentials.
    const Loaded withCredentials = request(provider, server.url("/live/user/S3cr3tPw/logo.png?password=S3cr3tPw"), QSize(10, 10));
    EXPECT_TRUE(withCredentials.error.contains(QStringLiteral("127.0.0.1:"))) << qPrintable(withCredentials.error);
    EXPECT_TRUE(withCredentials.error.contains(QStringLiteral("404"))) << qPrintable(withCredentials.error);
    // The word stands in both the path and the query, so leaving out the query alone would not be
    // enough.
    EXPECT_FALSE(withCredentials.error.contains(QStringLiteral("S3cr3tPw"))) << qPrintable(withCredentials.error);
}

TEST(TeskImageProvider, ALoadInFlightWhenLiveImagesAreEmptiedStillAnswersButIsNotKept)
{
    ImageServer server;
    ImageMemoryCache cache;
    TeskImageProvider provider(&cache);
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(
            TeskImageProvider::sourceFor(server.url("/slow.png")).mid(13), QSize()));
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    // Runs the event loop long enough for the request to start, yet well under the server's 300 ms
    // pause, so the load is still under way when the live images are emptied.
    QTest::qWait(50);
    EXPECT_EQ(cache.liveImageCount(), 1);
    cache.clearLiveImages();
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
    // The engine takes ownership of the provider, hence the bare new. The cache is declared before
    // the engine and so is destroyed after it.
    engine.addImageProvider(QLatin1String(TeskImageProvider::kProviderId), new TeskImageProvider(&cache));
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick\nImage { sourceSize.width: 20; source: \"%1\" }")
                              .arg(TeskImageProvider::sourceFor(server.url("/poster.png")))
                              .toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> image(component.create());
    ASSERT_TRUE(image) << qPrintable(component.errorString());
    // The picture arrives after create() has returned, so its status is polled while events run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return image->property("status").toInt() == 1; }, 5000)); // Image.Ready
    EXPECT_EQ(image->property("implicitWidth").toReal(), 20);
    EXPECT_EQ(cache.currentSize(), 1);
}

} // namespace
} // namespace tesk
