#include "shell/ui/cached_image.h"

#include "shell/ui/image_disk_store.h"
#include "platform/async/clock.h"
#include "shell/ui/image_provider.h"
#include "shell/ui/image_stats.h"

#include <QJSEngine>
#include <QPointer>

namespace tesk {

namespace {
QStringList nonEmpty(const QStringList &urls)
{
    QStringList kept;
    for (const QString &url : urls)
        if (!url.isEmpty())
            kept << url;
    return kept;
}

QString sourceIn(const QString &address, const char *store)
{
    return address.isEmpty() ? QString() : ImageProvider::sourceFor(address, QString::fromLatin1(store));
}

bool isWebAddress(const QString &address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Only web addresses are downloaded into a store (an inline image needs no download).
QStringList downloadable(const QStringList &urls)
{
    QStringList kept;
    for (const QString &url : urls) {
        const QString accepted = CachedImage::acceptedLogo(url);
        if (isWebAddress(accepted))
            kept << accepted;
    }
    return kept;
}
} // namespace

CachedImage::CachedImage(QObject *parent) : QObject(parent) {}

CachedImage &CachedImage::instance()
{
    static CachedImage *images = new CachedImage(nullptr);
    return *images;
}

CachedImage *CachedImage::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

QString CachedImage::posterSource(const QString &address)
{
    return sourceIn(address, ImageDiskStore::kPosters.name);
}

QString CachedImage::acceptedLogo(const QString &address)
{
    const QString trimmed = address.trimmed();
    return isWebAddress(trimmed) || ImageProvider::isInlineImage(trimmed) ? trimmed : QString();
}

QString CachedImage::logoSource(const QString &address)
{
    // Logos come from playlists: a web address through the logo store, an inline
    // image decoded from the address itself, anything else the placeholder.
    const QString accepted = acceptedLogo(address);
    if (ImageProvider::isInlineImage(accepted))
        return ImageProvider::sourceFor(accepted);
    return sourceIn(accepted, ImageDiskStore::kLogos.name);
}

QString CachedImage::heroSource(const QString &address)
{
    return sourceIn(address, ImageDiskStore::kPosters.name);
}

QString CachedImage::blurredBackdropSource(const QString &address)
{
    return sourceIn(address, ImageDiskStore::kBlurredBackdropsId);
}

QSize CachedImage::posterDecodeSize(double width, double height)
{
    return {int(width), int(height)};
}

QSize CachedImage::logoDecodeSize(double size)
{
    return {int(size * 2), int(size * 2)};
}

QCoro::Task<> CachedImage::fetchIntoStore(QString address, ImageDiskStore *store)
{
    co_await store->warm(std::move(address));
}

QCoro::Task<> CachedImage::prewarmPosters(QStringList urls, FetchOne fetch)
{
    if (!fetch)
        fetch = &CachedImage::fetchIntoStore;
    const QStringList kept = nonEmpty(urls);
    for (qsizetype start = 0; start < kept.size(); start += kPosterGroup) {
        // Tasks start at once: the group's downloads run side by side.
        std::vector<QCoro::Task<>> group;
        for (qsizetype i = start; i < qMin(start + kPosterGroup, kept.size()); ++i)
            group.push_back(fetch(kept[i], &ImageDiskStore::posters()));
        for (QCoro::Task<> &task : group) {
            try {
                co_await std::move(task);
            } catch (...) {
                // Prewarming never fails.
            }
        }
    }
}

QCoro::Task<> CachedImage::prewarmLogos(const QObject *owner, QStringList urls, int batchSize, FetchOne fetch)
{
    if (!fetch)
        fetch = &CachedImage::fetchIntoStore;
    const QStringList kept = downloadable(urls);
    const int batch = qMax(1, batchSize);
    // The screen may close while a logo downloads: the pause must not be bound to it then.
    const QPointer<const QObject> screen(owner);
    for (qsizetype start = 0; start < kept.size(); start += batch) {
        for (qsizetype i = start; i < qMin(start + batch, kept.size()); ++i) {
            try {
                co_await fetch(kept[i], &ImageDiskStore::logos());
            } catch (...) {
            }
        }
        // A pause between batches only: nothing is left waiting once the last is in.
        // A screen closed meanwhile wants no more logos, and a pause left parked once
        // the program has stopped would keep this frame for good.
        if (start + batch < kept.size()) {
            if (!screen)
                co_return;
            const bool paused = co_await Clock::instance().sleepUnlessGoneMs(screen, kLogoBatchPauseMs);
            if (!paused)
                co_return;
        }
    }
}

TimedPosterProbe::TimedPosterProbe(QObject *parent)
    : QObject(parent), m_startMs(Clock::instance().monotonicMs())
{
    ImageStats::instance().onRequested();
}

void TimedPosterProbe::restart()
{
    m_startMs = Clock::instance().monotonicMs();
    m_reported = false;
    ImageStats::instance().onRequested();
}

void TimedPosterProbe::imageReady()
{
    if (m_reported)
        return;
    m_reported = true;
    ImageStats::instance().onLoaded(Clock::instance().monotonicMs() - m_startMs);
}

void TimedPosterProbe::imageFailed()
{
    if (m_reported)
        return;
    m_reported = true;
    ImageStats::instance().onError();
}

} // namespace tesk
