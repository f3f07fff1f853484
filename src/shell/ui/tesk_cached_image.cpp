#include "shell/ui/tesk_cached_image.h"

#include "shell/ui/tesk_image_disk_store.h"
#include "platform/async/clock.h"
#include "shell/ui/tesk_image_provider.h"
#include "shell/ui/tesk_image_stats.h"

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
    return address.isEmpty() ? QString() : TeskImageProvider::sourceFor(address, QString::fromLatin1(store));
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
        const QString accepted = TeskCachedImage::acceptedLogo(url);
        if (isWebAddress(accepted))
            kept << accepted;
    }
    return kept;
}
} // namespace

TeskCachedImage::TeskCachedImage(QObject *parent) : QObject(parent) {}

TeskCachedImage &TeskCachedImage::instance()
{
    static TeskCachedImage *images = new TeskCachedImage(nullptr);
    return *images;
}

TeskCachedImage *TeskCachedImage::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

QString TeskCachedImage::posterSource(const QString &address)
{
    return sourceIn(address, TeskImageDiskStore::kPosters.name);
}

QString TeskCachedImage::acceptedLogo(const QString &address)
{
    const QString trimmed = address.trimmed();
    return isWebAddress(trimmed) || TeskImageProvider::isInlineImage(trimmed) ? trimmed : QString();
}

QString TeskCachedImage::logoSource(const QString &address)
{
    // Logos come from playlists: a web address through the logo store, an inline
    // image decoded from the address itself, anything else the placeholder.
    const QString accepted = acceptedLogo(address);
    if (TeskImageProvider::isInlineImage(accepted))
        return TeskImageProvider::sourceFor(accepted);
    return sourceIn(accepted, TeskImageDiskStore::kLogos.name);
}

QString TeskCachedImage::heroSource(const QString &address)
{
    return sourceIn(address, TeskImageDiskStore::kPosters.name);
}

QString TeskCachedImage::blurredBackdropSource(const QString &address)
{
    return sourceIn(address, TeskImageDiskStore::kBlurredBackdropsId);
}

QSize TeskCachedImage::posterDecodeSize(double width, double height)
{
    return {int(width), int(height)};
}

QSize TeskCachedImage::logoDecodeSize(double size)
{
    return {int(size * 2), int(size * 2)};
}

QCoro::Task<> TeskCachedImage::fetchIntoStore(QString address, TeskImageDiskStore *store)
{
    co_await store->warm(std::move(address));
}

QCoro::Task<> TeskCachedImage::prewarmPosters(QStringList urls, FetchOne fetch)
{
    if (!fetch)
        fetch = &TeskCachedImage::fetchIntoStore;
    const QStringList kept = nonEmpty(urls);
    for (qsizetype start = 0; start < kept.size(); start += kPosterGroup) {
        // Tasks start at once: the group's downloads run side by side.
        std::vector<QCoro::Task<>> group;
        for (qsizetype i = start; i < qMin(start + kPosterGroup, kept.size()); ++i)
            group.push_back(fetch(kept[i], &TeskImageDiskStore::posters()));
        for (QCoro::Task<> &task : group) {
            try {
                co_await std::move(task);
            } catch (...) {
                // Prewarming never fails.
            }
        }
    }
}

QCoro::Task<> TeskCachedImage::prewarmLogos(const QObject *owner, QStringList urls, int batchSize, FetchOne fetch)
{
    if (!fetch)
        fetch = &TeskCachedImage::fetchIntoStore;
    const QStringList kept = downloadable(urls);
    const int batch = qMax(1, batchSize);
    // The screen may close while a logo downloads: the pause must not be bound to it then.
    const QPointer<const QObject> screen(owner);
    for (qsizetype start = 0; start < kept.size(); start += batch) {
        for (qsizetype i = start; i < qMin(start + batch, kept.size()); ++i) {
            try {
                co_await fetch(kept[i], &TeskImageDiskStore::logos());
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

TeskTimedPosterProbe::TeskTimedPosterProbe(QObject *parent)
    : QObject(parent), m_startMs(Clock::instance().monotonicMs())
{
    TeskImageStats::instance().onRequested();
}

void TeskTimedPosterProbe::restart()
{
    m_startMs = Clock::instance().monotonicMs();
    m_reported = false;
    TeskImageStats::instance().onRequested();
}

void TeskTimedPosterProbe::imageReady()
{
    if (m_reported)
        return;
    m_reported = true;
    TeskImageStats::instance().onLoaded(Clock::instance().monotonicMs() - m_startMs);
}

void TeskTimedPosterProbe::imageFailed()
{
    if (m_reported)
        return;
    m_reported = true;
    TeskImageStats::instance().onError();
}

} // namespace tesk
