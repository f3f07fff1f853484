/*
 * Keeps downloaded images as files on disk, in five shared stores that differ in name and size
 * limit. fetch() ties the parts together: read() first, then a download, then write(), which also
 * trims the folder. A file's modification time is the sole record of its age and last use, so
 * read() and write() both stamp it from the same clock. File work handed to a worker is a lambda
 * holding copies of what it needs, so it does not reach back into the store object.
 */
#include "core/cache/images/image_stores.h"

#include "core/cache/images/tesk_file_service.h"
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/image_memory_cache.h"
#include "core/platform/safe_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace tesk {

namespace {

constexpr int kStaleDays = 45;

// The pattern leaves files of other kinds out of trimming, clearing and counting. A folder that
// does not exist yet gives an empty list.
QFileInfoList storeFiles(const QString &folder)
{
    return QDir(folder).entryInfoList({QStringLiteral("*.img")}, QDir::Files);
}

} // namespace

// The default folder is built from m_name, not from the parameter, which has already been moved
// from. This relies on m_name being declared before m_folder.
ImageStore::ImageStore(QString name, int maxObjects, int staleDays, QString folder)
    : m_name(std::move(name)), m_maxObjects(maxObjects), m_staleDays(staleDays),
      m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/') + m_name
                                : std::move(folder))
{
}

// The same address gives the same name every time, so a second write replaces the first. The name
// is 64 hex digits plus ".img", 68 characters whatever the length of the address.
QString ImageStore::fileNameFor(const QString &address)
{
    return QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".img");
}

QCoro::Task<std::optional<QByteArray>> ImageStore::read(QString address)
{
    const QString path = m_folder + QLatin1Char('/') + fileNameFor(address);
    const QDateTime now = Clock::instance().now();
    // The cast comes first because 45 days is 3,888,000,000 ms, more than a 32-bit int holds. A
    // file of exactly this age is still served.
    const qint64 maxAgeMs = qint64(m_staleDays) * 86'400'000;
    auto load = [path, now, maxAgeMs]() -> std::optional<QByteArray> {
        QFileInfo info(path);
        if (!info.exists())
            return std::nullopt;
        // The file's time is when it was written or last used, on the process clock.
        if (info.lastModified().msecsTo(now) > maxAgeMs) {
            QFile::remove(path);
            return std::nullopt;
        }
        bool ok = false;
        QByteArray bytes = SafeFile::readAll(path, &ok);
        if (!ok)
            return std::nullopt;
        // Moves the image to the recent end of the order write() trims by and restarts its stale
        // period. ReadWrite does not truncate the file, and a failed stamp still returns the bytes
        // already read.
        QFile file(path);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(now, QFileDevice::FileModificationTime);
        return bytes;
    };
    co_return co_await runInWorker(std::move(load));
}

QCoro::Task<std::optional<QByteArray>> ImageStore::fetch(QString address)
{
    std::optional<QByteArray> stored = co_await read(address);
    if (stored)
        co_return stored;
    TeskFileService::Download download = co_await TeskFileService::instance().get(address);
    if (!download.bytes)
        co_return std::nullopt;
    // The result is ignored on purpose: an image that could not be saved is still returned, and is
    // downloaded again next time.
    co_await write(address, *download.bytes);
    co_return download.bytes;
}

void ImageStore::prewarm(const QString &address)
{
    // fetch() takes the address by value, so its coroutine keeps a copy after the caller's
    // reference is gone.
    detach(discardResult(fetch(address)), "image store: prewarm");
}

QCoro::Task<bool> ImageStore::write(QString address, QByteArray bytes)
{
    const QString folder = m_folder;
    const QString path = folder + QLatin1Char('/') + fileNameFor(address);
    const QDateTime now = Clock::instance().now();
    const int maxObjects = m_maxObjects;
    auto save = [folder, path, bytes = std::move(bytes), now, maxObjects] {
        if (!SafeFile::ensurePrivateDir(folder) || !SafeFile::writeAtomically(path, bytes, SafeFile::OwnerOnly))
            return false;
        {
            // Replaces the system's write time with the process clock's, which read() measures age
            // against.
            QFile file(path);
            if (file.open(QIODevice::ReadWrite))
                file.setFileTime(now, QFileDevice::FileModificationTime);
        }
        QFileInfoList files = storeFiles(folder);
        if (files.size() > maxObjects) {
            std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
                return a.lastModified() < b.lastModified();
            });
            // The list is sorted oldest first: with 453 files and a limit of 450, i takes 0, 1 and
            // 2.
            for (qsizetype i = 0; i < files.size() - maxObjects; ++i)
                QFile::remove(files[i].filePath());
        }
        return true;
    };
    co_return co_await runInWorker(std::move(save));
}

QCoro::Task<> ImageStore::clear()
{
    auto removeAll = [folder = m_folder] {
        for (const QFileInfo &file : storeFiles(folder))
            QFile::remove(file.filePath());
    };
    co_await runInWorker(std::move(removeAll));
}

int ImageStore::fileCount() const
{
    // Lists the folder on the calling thread, and counts stale files that no read() has deleted
    // yet.
    return int(storeFiles(m_folder).size());
}

ImageStore &PosterCacheManager::instance()
{
    static ImageStore store(QStringLiteral("tesk_posters"), 450, kStaleDays);
    return store;
}

ImageStore &BackdropCacheManager::instance()
{
    static ImageStore store(QStringLiteral("tesk_backdrops"), 100, kStaleDays);
    return store;
}

ImageStore &LogoCacheManager::instance()
{
    static ImageStore store(QStringLiteral("tesk_logos"), 800, kStaleDays);
    return store;
}

ImageStore &RadioCacheManager::instance()
{
    static ImageStore store(QStringLiteral("tesk_radio"), 300, kStaleDays);
    return store;
}

ImageStore &GamesCacheManager::instance()
{
    static ImageStore store(QStringLiteral("tesk_games"), 120, kStaleDays);
    return store;
}

QCoro::Task<> ImageCacheService::clearPosters() { co_await PosterCacheManager::instance().clear(); }
QCoro::Task<> ImageCacheService::clearBackdrops() { co_await BackdropCacheManager::instance().clear(); }
QCoro::Task<> ImageCacheService::clearLogos() { co_await LogoCacheManager::instance().clear(); }
QCoro::Task<> ImageCacheService::clearRadio() { co_await RadioCacheManager::instance().clear(); }
QCoro::Task<> ImageCacheService::clearGames() { co_await GamesCacheManager::instance().clear(); }

QCoro::Task<> ImageCacheService::clearAll()
{
    // Started together (tasks run at once), then each awaited.
    std::vector<QCoro::Task<>> clears;
    clears.push_back(clearPosters());
    clears.push_back(clearBackdrops());
    clears.push_back(clearLogos());
    clears.push_back(clearRadio());
    clears.push_back(clearGames());
    ImageMemoryCache::instance().clear();
    for (QCoro::Task<> &clear : clears)
        co_await std::move(clear);
}

} // namespace tesk
