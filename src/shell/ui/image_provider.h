#pragma once

#include "shell/ui/image_disk_store.h"

#include <QImage>
#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>

namespace tesk {

class ImageMemoryCache;
class ImageFetcher;

// Serves the interface's images to QML as "image://tesk/<address>", through the
// process-wide ImageMemoryCache, so that decoded images are bounded by its count and
// byte limits (Qt Quick's own pixmap cache is unbounded). An image is decoded at the
// size the view asks for (Image.sourceSize), keeping its aspect ratio and never
// enlarged, and kept under its address and that size.
//
// Addresses: http and https, downloaded through HttpFetcher (TLS verified, time-outs,
// at most kMaxImageBytes) and kept in the disk store the id names; qrc: and ":" (the
// program's own resources); "data:image..." (an inline logo: the text after the last
// "," decoded as Base64, never downloaded, at most kMaxInlineBase64Chars characters and
// kMaxInlineSide pixels a side by the image's header). Every picture, whatever its
// road, is decoded by BoundedImageDecoder: refused from its header beyond the pixel,
// byte and cost bound, checked again after the read. Local paths and file: addresses
// are refused: image addresses come from playlists. Downloads and decoding never run
// on the UI thread; decoding runs on the picture decoding pool, apart from the other
// worker jobs, and a picture nobody waits for any more by its turn is not decoded.
class ImageProvider : public QQuickAsyncImageProvider {
public:
    static constexpr const char *kProviderId = "tesk";
    static constexpr qint64 kMaxImageBytes = ImageDiskStore::kMaxImageBytes;
    static constexpr qsizetype kMaxInlineBase64Chars = 2'097'152;
    static constexpr int kMaxInlineSide = 4'096;

    explicit ImageProvider(ImageMemoryCache *cache = nullptr);
    ~ImageProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // The QML source of an address: "image://tesk/" + the percent-encoded address.
    static QString sourceFor(const QString &address);
    // The same kept in a disk store: "image://tesk/<store name>/" + the encoded address.
    static QString sourceFor(const QString &address, const QString &storeName);
    // The address and the store name (empty when none) inside a request id.
    static QString addressFromId(const QString &id);
    static QString storeFromId(const QString &id);
    // The cache key of an address decoded at `requestedSize`.
    static QString cacheKey(const QString &address, const QSize &requestedSize);
    // The decode size of an image of `original` size asked for at `requested`
    // (a zero or negative side leaves that side free).
    static QSize decodeSize(const QSize &original, const QSize &requested);
    // Whether an address is an inline image ("data:image", any letter case).
    static bool isInlineImage(const QString &address);
    // An inline image decoded at `requestedSize`; a null image (and `error`) when its
    // text is too long, not Base64, not an image, or larger than the side limit.
    static QImage decodeInline(const QString &address, const QSize &requestedSize, QString *error = nullptr);

private:
    ImageMemoryCache *m_cache;
    QPointer<ImageFetcher> m_fetcher;
};

} // namespace tesk
