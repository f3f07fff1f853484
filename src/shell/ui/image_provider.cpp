#include "shell/ui/image_provider.h"

#include "shell/ui/image_disk_store.h"
#include "platform/memory/bounded_image_decoder.h"
#include "platform/memory/image_memory_cache.h"
#include "platform/async/async.h"
#include "platform/async/worker_pool.h"
#include "content/security/credential_masker.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QQuickTextureFactory>
#include <QThread>
#include <QUrl>

#include <memory>

namespace tesk {

namespace {

// What a response and the load behind it share; the load may outlive the response
// (Qt drops responses it no longer needs) and must then not touch it.
struct LoadState {
    QMutex mutex;
    QQuickImageResponse *response = nullptr;
    bool cancelled = false;
    QImage image;
    QString error;

    // Whether a view still waits for the picture: Qt cancels the response of an image
    // that went out of sight (a list scrolled past) and then drops it.
    bool awaited()
    {
        QMutexLocker lock(&mutex);
        return response && !cancelled;
    }
};

class ImageProviderResponse final : public QQuickImageResponse {
public:
    explicit ImageProviderResponse(std::shared_ptr<LoadState> state) : m_state(std::move(state))
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->response = this;
    }
    ~ImageProviderResponse() override
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->response = nullptr;
    }

    QQuickTextureFactory *textureFactory() const override
    {
        QMutexLocker lock(&m_state->mutex);
        return QQuickTextureFactory::textureFactoryForImage(m_state->image);
    }

    QString errorString() const override
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->error;
    }

    void cancel() override
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->cancelled = true;
    }

private:
    std::shared_ptr<LoadState> m_state;
};

void complete(const std::shared_ptr<LoadState> &state, const QImage &image, const QString &error)
{
    QMutexLocker lock(&state->mutex);
    state->image = image;
    state->error = error;
    if (QQuickImageResponse *response = state->response)
        QMetaObject::invokeMethod(response, [response] { emit response->finished(); }, Qt::QueuedConnection);
}

// Decodes a picture on the picture decoding pool, apart from the workers; a picture
// nobody waits for any more by its turn is not decoded at all: a list scrolled fast
// past hundreds of posters would otherwise pay for every one of them.
// `decode(QString *error)` gives the image or a null image and its error.
template <typename Decode>
void startDecode(ImageMemoryCache *cache, ImageMemoryCache::Ticket ticket, std::shared_ptr<LoadState> state,
                 QString key, Decode decode)
{
    (void)startInPictureDecoder([cache, ticket, state = std::move(state), key = std::move(key),
                                 decode = std::move(decode)] {
        if (!state->awaited()) {
            cache->abandonLoad(ticket);
            complete(state, {}, QStringLiteral("nobody waits for the picture any more"));
            return;
        }
        QString error;
        const QImage image = decode(&error);
        if (image.isNull())
            cache->abandonLoad(ticket);
        else
            cache->finishLoad(ticket, key, image);
        complete(state, image, error);
    });
}

} // namespace

// Lives on the UI thread, where the network access manager must live.
class ImageFetcher : public QObject {
public:
    explicit ImageFetcher(ImageMemoryCache *cache) : m_cache(cache) {}

    void fetch(const QString &storeName, const QString &address, const QSize &requestedSize,
               ImageMemoryCache::Ticket ticket, const std::shared_ptr<LoadState> &state)
    {
        const QUrl url(address);
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
            detach(download(m_cache, ImageDiskStore::byName(storeName), address, requestedSize, ticket, state),
                   "image provider: download");
            return;
        }
        // Only the program's own resources are read from disk: a path or file: address
        // taken from a playlist's logo field must not open local files.
        QString path;
        if (scheme == QLatin1String("qrc"))
            path = QLatin1Char(':') + url.path();
        else if (address.startsWith(QLatin1Char(':')))
            path = address;
        if (path.isEmpty()) {
            fail(ticket, state, QStringLiteral("unsupported image address"));
            return;
        }
        startDecode(m_cache, ticket, state, ImageProvider::cacheKey(address, requestedSize),
                    [path, requestedSize](QString *error) {
                        QFile file(path);
                        if (!file.open(QIODevice::ReadOnly)) {
                            *error = QStringLiteral("cannot read the image resource");
                            return QImage();
                        }
                        return BoundedImageDecoder::decode(file.readAll(), requestedSize, error);
                    });
    }

private:
    // From the image's disk store, else downloaded (TLS verified, with time-outs and a
    // body cap) and kept in the store; decoded in a worker.
    static QCoro::Task<> download(ImageMemoryCache *cache, ImageDiskStore *store, QString address,
                                  QSize requestedSize, ImageMemoryCache::Ticket ticket,
                                  std::shared_ptr<LoadState> state)
    {
        std::optional<QByteArray> bytes;
        if (store)
            bytes = co_await store->fetch(address);
        else
            bytes = co_await ImageDiskStore::plainDownload(address);
        if (!bytes) {
            // Only the host: image addresses may carry a provider's credentials.
            cache->abandonLoad(ticket);
            complete(state, {}, QStringLiteral("download failed from ") + CredentialMasker::maskUrl(address));
            co_return;
        }
        startDecode(cache, ticket, state, ImageProvider::cacheKey(address, requestedSize),
                    [bytes = std::move(*bytes), requestedSize](QString *error) {
                        return BoundedImageDecoder::decode(bytes, requestedSize, error);
                    });
    }

    void fail(ImageMemoryCache::Ticket ticket, const std::shared_ptr<LoadState> &state, const QString &error)
    {
        m_cache->abandonLoad(ticket);
        complete(state, {}, error);
    }

    ImageMemoryCache *m_cache;
};

ImageProvider::ImageProvider(ImageMemoryCache *cache)
    : m_cache(cache ? cache : &ImageMemoryCache::instance()), m_fetcher(new ImageFetcher(m_cache))
{
    // The engine takes the provider on the UI thread; the fetcher must live there
    // even though requests arrive on Qt Quick's loader thread.
    if (QCoreApplication::instance() && m_fetcher->thread() != QCoreApplication::instance()->thread())
        m_fetcher->moveToThread(QCoreApplication::instance()->thread());
}

ImageProvider::~ImageProvider()
{
    if (m_fetcher)
        m_fetcher->deleteLater();
}

QQuickImageResponse *ImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto state = std::make_shared<LoadState>();
    auto *response = new ImageProviderResponse(state);
    const QString address = addressFromId(id);
    const QString storeName = storeFromId(id);
    if (std::optional<QImage> cached = m_cache->find(cacheKey(address, requestedSize))) {
        complete(state, *cached, QString());
        return response;
    }
    const ImageMemoryCache::Ticket ticket = m_cache->beginLoad();
    if (isInlineImage(address)) {
        // Decoded from the address itself; nothing is fetched or stored.
        startDecode(m_cache, ticket, state, cacheKey(address, requestedSize),
                    [address, requestedSize](QString *error) { return decodeInline(address, requestedSize, error); });
        return response;
    }
    QPointer<ImageFetcher> fetcher = m_fetcher;
    if (!fetcher) {
        m_cache->abandonLoad(ticket);
        complete(state, {}, QStringLiteral("the image provider is shutting down"));
        return response;
    }
    QMetaObject::invokeMethod(
        fetcher, [fetcher, storeName, address, requestedSize, ticket, state] {
            if (fetcher)
                fetcher->fetch(storeName, address, requestedSize, ticket, state);
        },
        Qt::QueuedConnection);
    return response;
}

QString ImageProvider::sourceFor(const QString &address)
{
    return QStringLiteral("image://") + QLatin1String(kProviderId) + QLatin1Char('/')
            + QString::fromLatin1(QUrl::toPercentEncoding(address));
}

QString ImageProvider::sourceFor(const QString &address, const QString &storeName)
{
    if (storeName.isEmpty())
        return sourceFor(address);
    return QStringLiteral("image://") + QLatin1String(kProviderId) + QLatin1Char('/') + storeName + QLatin1Char('/')
            + QString::fromLatin1(QUrl::toPercentEncoding(address));
}

QString ImageProvider::addressFromId(const QString &id)
{
    // A percent-encoded address holds no "/": one in the id ends the store's name.
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    return QUrl::fromPercentEncoding((slash < 0 ? id : id.mid(slash + 1)).toUtf8());
}

QString ImageProvider::storeFromId(const QString &id)
{
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : id.left(slash);
}

bool ImageProvider::isInlineImage(const QString &address)
{
    return address.startsWith(QLatin1String("data:image"), Qt::CaseInsensitive);
}

QImage ImageProvider::decodeInline(const QString &address, const QSize &requestedSize, QString *error)
{
    const QStringView text = QStringView(address).mid(address.lastIndexOf(QLatin1Char(',')) + 1);
    if (text.size() > kMaxInlineBase64Chars) {
        if (error)
            *error = QStringLiteral("inline image text too long");
        return {};
    }
    const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        if (error)
            *error = QStringLiteral("inline image is not Base64");
        return {};
    }
    return BoundedImageDecoder::decode(decoded.decoded, requestedSize, error, kMaxInlineSide);
}

QString ImageProvider::cacheKey(const QString &address, const QSize &requestedSize)
{
    const QSize size = requestedSize.isValid() ? requestedSize : QSize();
    // An inline image is known by a digest: its address may be megabytes long.
    if (isInlineImage(address))
        return QStringLiteral("data:")
                + QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex())
                + QLatin1Char('@') + QString::number(qMax(0, size.width())) + QLatin1Char('x')
                + QString::number(qMax(0, size.height()));
    return address + QLatin1Char('@') + QString::number(qMax(0, size.width())) + QLatin1Char('x')
            + QString::number(qMax(0, size.height()));
}

QSize ImageProvider::decodeSize(const QSize &original, const QSize &requested)
{
    return BoundedImageDecoder::decodeSize(original, requested);
}

} // namespace tesk
