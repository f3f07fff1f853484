/*
 * Checks that the image provider refuses pictures with too many pixels and scales the others to
 * the requested size, whichever way they arrive. A loopback server supplies the downloads; other
 * cases carry the picture in the address. The cases run once with an empty memory cache, and then
 * those with a disk store run again with a new cache, so the stored bytes must answer. The
 * server's count of pictures served shows that the second pass downloaded nothing.
 */
#include "shell/ui/image_provider.h"

#include "platform/memory/image_memory_cache.h"
#include "shell/ui/image_disk_store.h"
#include "support/handmade_pictures.h"
#include "support/provided_image.h"
#include "support/qt_printing.h"
#include "support/wait.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

namespace tesk {
namespace {

using testing::greyPng;
using testing::oneDotGif;

// A loopback picture server answering each path with its bytes; counts its answers.
class PictureServer {
public:
    explicit PictureServer(std::map<std::string, QByteArray> pictures) : m_pictures(std::move(pictures))
    {
        // Runs on the server's threads. The map is not changed after construction, so it needs no
        // lock, and the counter is atomic because the test reads it from its own thread.
        m_server.Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
            const auto found = m_pictures.find(request.path);
            if (found == m_pictures.end()) {
                response.status = 404;
                return;
            }
            // A missing path has returned by now, so only pictures served are counted.
            ++hits;
            // The GIFs are labelled as PNG too, so the wide one can load only if its declared type
            // does not decide how it is decoded.
            response.set_content(found->second.toStdString(), "image/png");
        });
        // Each connection ends after one answer, so no idle client keeps a server thread busy.
        m_server.set_keep_alive_max_count(1);
        // Bound before the thread starts, so url() has the real port as soon as the constructor
        // returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~PictureServer()
    {
        // Stopping makes the listening call return, which lets the join finish; destroying a
        // thread that is still joinable would end the process.
        m_server.stop();
        m_thread.join();
    }
    QString url(const std::string &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QString::fromStdString(path));
    }
    std::atomic<int> hits{0};

private:
    std::map<std::string, QByteArray> m_pictures;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

QString inlinePicture(const QByteArray &bytes, const char *type)
{
    return QStringLiteral("data:image/") + QLatin1String(type) + QStringLiteral(";base64,")
            + QString::fromLatin1(bytes.toBase64());
}

// Every road a picture takes reaches the same bound: a download, the disk store read
// back by a later run, and an inline address.
TEST(TeskImageProvider, EveryRoadHoldsPicturesToThePixelBound)
{
    // 5,700 x 5,700 is 32,490,000 pixels and must be refused, while the 3,000 x 2,000 screen below
    // has 6,000,000 and must load. The 40,000 x 40,000 PNG has 1,600,000,000, which is 1.6 GB even
    // at one byte a pixel.
    const QByteArray hugeScreen = oneDotGif(QSize(5'700, 5'700));
    const QByteArray wideScreen = oneDotGif(QSize(3'000, 2'000));
    const QByteArray hugePng = greyPng(QSize(40'000, 40'000), 4);
    // The stored ones have addresses of their own: the memory cache would answer the
    // same address before its store is asked.
    PictureServer server({{"/huge.gif", hugeScreen},
                          {"/wide.gif", wideScreen},
                          {"/huge.png", hugePng},
                          {"/stored/huge.gif", hugeScreen},
                          {"/stored/wide.gif", wideScreen}});
    struct Case {
        const char *what;
        QString address;
        // Empty for a picture with no disk store; the second pass leaves those cases out.
        QString store;
        QSize expected; // empty: refused
    };
    const QString logos = QStringLiteral("tesk_logos_v1");
    const Case cases[] = {
        {"a dot on a 5,700² screen, downloaded", server.url("/huge.gif"), QString(), QSize()},
        {"a dot on a 3,000 x 2,000 screen, downloaded", server.url("/wide.gif"), QString(), QSize(60, 40)},
        {"a 40,000² PNG, downloaded", server.url("/huge.png"), QString(), QSize()},
        {"a dot on a 5,700² screen, into the logo store", server.url("/stored/huge.gif"), logos, QSize()},
        {"a dot on a 3,000 x 2,000 screen, into the logo store", server.url("/stored/wide.gif"), logos, QSize(60, 40)},
        {"a dot on a 5,700² screen, inline", inlinePicture(hugeScreen, "gif"), QString(), QSize()},
        {"a dot on a 3,000 x 2,000 screen, inline", inlinePicture(wideScreen, "gif"), QString(), QSize(60, 40)},
        {"a 40,000² PNG, inline", inlinePicture(hugePng, "png"), QString(), QSize()},
    };
    const auto check = [&](ImageProvider &provider, const Case &c) {
        // The picture keeps its proportions inside the 60 x 60 asked for: 3,000 x 2,000 shrinks by
        // 50 to 60 x 40.
        const testing::ProvidedImage loaded = testing::requestImage(provider, c.address, QSize(60, 60), c.store);
        // A refusal needs both an empty image and the "too large" error, so a failed download or a
        // broken picture does not pass for one.
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(loaded.image.isNull()) << "decoded at " << loaded.image.width() << " x " << loaded.image.height();
            EXPECT_TRUE(loaded.error.contains(QStringLiteral("too large"))) << qPrintable(loaded.error);
        } else {
            EXPECT_EQ(loaded.image.size(), c.expected) << qPrintable(loaded.error);
        }
    };
    {
        ImageMemoryCache cache;
        ImageProvider provider(&cache);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            check(provider, c);
        }
        // Refused pictures must not stay counted as live any more than loaded ones.
        EXPECT_EQ(cache.liveImageCount(), 0);
    }
    const int downloads = server.hits.load();
    {
        // A later run: the stored pictures are read back from the disk store.
        ImageMemoryCache cache;
        // The new cache holds nothing, so a picture from the first pass cannot be answered from
        // memory.
        ImageProvider provider(&cache);
        for (const Case &c : cases) {
            // Without a store a server picture would be downloaded again and raise the count
            // compared below.
            if (c.store.isEmpty())
                continue;
            SCOPED_TRACE(std::string("read back: ") + c.what);
            check(provider, c);
        }
    }
    // This covers the refused screen in the logo store as well: it is turned down again on being
    // read back, without another download.
    EXPECT_EQ(server.hits.load(), downloads) << "the store's pictures were downloaded again";
    testing::waitFor(ImageDiskStore::logos().clear()); // other tests expect an empty logo store
}

} // namespace
} // namespace tesk
