#include "shell/ui/image_provider.h"

#include "platform/async/worker_pool.h"
#include "platform/memory/image_memory_cache.h"
#include "support/one_colour_png.h"
#include "support/qt_printing.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

namespace tesk {
namespace {

// Holds every thread of the picture decoding pool until let go (or destroyed), so the
// decodes asked for meanwhile wait in its queue.
class HeldPictureDecoders {
public:
    HeldPictureDecoders()
    {
        const int threads = pictureDecodePool().maxThreadCount();
        for (int i = 0; i < threads; ++i)
            (void)startInPictureDecoder([this] {
                ++m_holding;
                m_letGo.wait();
            });
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_holding.load() == threads; }, 10000))
                << "the picture decoders were not all taken";
    }
    ~HeldPictureDecoders()
    {
        letGo();
        pictureDecodePool().waitForDone();
    }
    void letGo()
    {
        if (!m_given.exchange(true))
            m_promise.set_value();
    }

private:
    std::atomic<int> m_holding{0};
    std::promise<void> m_promise;
    std::shared_future<void> m_letGo = m_promise.get_future().share();
    std::atomic<bool> m_given{false};
};

QString inlinePng(int side)
{
    return QStringLiteral("data:image/png;base64,")
            + QString::fromLatin1(testing::oneColourPng(QSize(side, side), 0xFF2E7D32).toBase64());
}

std::unique_ptr<QQuickImageResponse> ask(ImageProvider &provider, const QString &address)
{
    return std::unique_ptr<QQuickImageResponse>(provider.requestImageResponse(
            ImageProvider::sourceFor(address).mid(QStringLiteral("image://tesk/").size()), QSize(32, 32)));
}

// A page of posters being decoded holds up no other work: a job on the workers (a
// search's scan, a disk store's write) runs while every picture decoder is busy and
// the decodes wait in their own queue.
TEST(TeskImageProvider, WorkerJobsDoNotQueueBehindPictureDecodes)
{
    ImageMemoryCache cache;
    ImageProvider provider(&cache);
    auto held = std::make_unique<HeldPictureDecoders>();
    std::vector<std::unique_ptr<QQuickImageResponse>> responses;
    std::vector<std::unique_ptr<QSignalSpy>> finished;
    for (int side = 40; side < 40 + 46; ++side) {
        responses.push_back(ask(provider, inlinePng(side)));
        finished.push_back(std::make_unique<QSignalSpy>(responses.back().get(), &QQuickImageResponse::finished));
    }
    std::atomic<bool> workerJobRan{false};
    (void)startInWorker([&workerJobRan] { workerJobRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return workerJobRan.load(); }, 10000))
            << "the worker job waited behind the picture decodes";
    QCoreApplication::processEvents();
    int answered = 0;
    for (const auto &spy : finished)
        answered += int(spy->count());
    EXPECT_EQ(answered, 0) << "pictures were decoded on the workers, not in their own queue";

    held.reset();
    for (std::size_t i = 0; i < responses.size(); ++i) {
        ASSERT_TRUE(finished[i]->count() > 0 || finished[i]->wait(20000));
        EXPECT_TRUE(responses[i]->errorString().isEmpty()) << qPrintable(responses[i]->errorString());
    }
    EXPECT_EQ(cache.currentSize(), 46);
}

// A picture whose view went away before its turn (Qt cancels the response of an image
// scrolled out of sight, or drops it) is not decoded, nor kept; a cancelled response
// is still answered, so that Qt can let it go.
TEST(TeskImageProvider, APictureNobodyWaitsForAnyMoreIsNotDecoded)
{
    ImageMemoryCache cache;
    ImageProvider provider(&cache);
    auto held = std::make_unique<HeldPictureDecoders>();
    std::unique_ptr<QQuickImageResponse> cancelled = ask(provider, inlinePng(50));
    QSignalSpy cancelledFinished(cancelled.get(), &QQuickImageResponse::finished);
    std::unique_ptr<QQuickImageResponse> dropped = ask(provider, inlinePng(60));
    std::unique_ptr<QQuickImageResponse> awaited = ask(provider, inlinePng(70));
    QSignalSpy awaitedFinished(awaited.get(), &QQuickImageResponse::finished);
    EXPECT_EQ(cache.liveImageCount(), 3);
    cancelled->cancel();
    dropped.reset();

    held.reset();
    ASSERT_TRUE(cancelledFinished.count() > 0 || cancelledFinished.wait(20000));
    ASSERT_TRUE(awaitedFinished.count() > 0 || awaitedFinished.wait(20000));
    std::unique_ptr<QQuickTextureFactory> nothing(cancelled->textureFactory());
    EXPECT_TRUE(!nothing || nothing->image().isNull());
    EXPECT_FALSE(cancelled->errorString().isEmpty());
    std::unique_ptr<QQuickTextureFactory> shown(awaited->textureFactory());
    EXPECT_EQ(shown->image().size(), QSize(32, 32));
    EXPECT_EQ(cache.currentSize(), 1) << "a picture nobody waited for was decoded and kept";
    EXPECT_EQ(cache.liveImageCount(), 0);
}

} // namespace
} // namespace tesk
