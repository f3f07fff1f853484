/*
 * Keeps downloaded images as files in one folder per store, bounded by age and by number. fetch()
 * joins callers asking for the same address, then tries the file through read() and falls back to
 * the download, whose bytes write() stores. The two file times carry the bookkeeping: modification
 * time is when the image was fetched and decides staleness, access time is when it was last used
 * and decides what trim() drops. File work in read(), write() and clear() goes to a worker, with
 * copies of the members it needs.
 */
#include "core/cache/common/tesk_image_disk_store.h"

#include "core/network/http_fetcher.h"
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/safe_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace tesk {

namespace {

// Shared by trimming, clearing and counting, so files with another ending in the folder are
// neither counted nor removed.
const QStringList &imageFilter()
{
    static const QStringList filter{QStringLiteral("*.img")};
    return filter;
}

QString defaultFolder(const ImageStoreLimits &limits)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/');
    // Tests the first character: an empty parent name adds no level, and the store's folder then
    // sits directly in the cache location.
    if (*limits.parentFolder)
        folder += QLatin1String(limits.parentFolder) + QLatin1Char('/');
    return folder + QLatin1String(limits.name);
}

// Marks a file as used now; with `fetched` also as fetched now.
void stamp(const QString &path, const QDateTime &now, bool fetched)
{
    QFile file(path);
    // QFile sets file times only on an open file, hence the open without any reading or writing.
    if (!file.open(QIODevice::ReadWrite))
        return;
    if (fetched)
        file.setFileTime(now, QFileDevice::FileModificationTime);
    file.setFileTime(now, QFileDevice::FileAccessTime);
}

// Drops the least recently used files beyond `maxFiles`, never the one just written.
void trim(const QString &folder, int maxFiles, const QString &keep)
{
    QDir dir(folder);
    // Most writes stay within the limit, so names are counted first and the file times are read
    // and sorted only when something must go.
    if (dir.entryList(imageFilter(), QDir::Files).size() <= maxFiles)
        return;
    QFileInfoList files = dir.entryInfoList(imageFilter(), QDir::Files);
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.fileTime(QFileDevice::FileAccessTime) < b.fileTime(QFileDevice::FileAccessTime);
    });
    // With 103 files and a limit of 100 the excess is 3. If the kept file is among the three
    // oldest, it is skipped without lowering the excess, so the fourth oldest goes instead.
    qsizetype excess = files.size() - maxFiles;
    for (qsizetype i = 0; i < files.size() && excess > 0; ++i) {
        // Compared as text, so `keep` must be built from the same folder string as the listing.
        if (files[i].filePath() == keep)
            continue;
        QFile::remove(files[i].filePath());
        --excess;
    }
}

} // namespace

TeskImageDiskStore &TeskImageDiskStore::posters()
{
    static TeskImageDiskStore store(kPosters);
    return store;
}

TeskImageDiskStore &TeskImageDiskStore::logos()
{
    static TeskImageDiskStore store(kLogos);
    return store;
}

TeskImageDiskStore &TeskImageDiskStore::blurredBackdrops()
{
    static TeskImageDiskStore store(kBlurredBackdrops);
    return store;
}

TeskImageDiskStore *TeskImageDiskStore::byName(const QString &name)
{
    if (name == QLatin1String(kPosters.name))
        return &posters();
    if (name == QLatin1String(kLogos.name))
        return &logos();
    // This store is looked up by kBlurredBackdropsId, not by the name in its limits as the other
    // two are.
    if (name == QLatin1String(kBlurredBackdropsId))
        return &blurredBackdrops();
    return nullptr;
}

QCoro::Task<std::optional<QByteArray>> TeskImageDiskStore::plainDownload(QString address)
{
    std::optional<QByteArray> bytes = co_await HttpFetcher::fetchBytes(std::move(address), kMaxImageBytes);
    co_return bytes;
}

// An empty folder means the default cache folder and an empty download function means
// plainDownload, so a caller can replace either one alone.
TeskImageDiskStore::TeskImageDiskStore(const ImageStoreLimits &limits, QString folder, Download download)
    : m_name(QLatin1String(limits.name)), m_maxFiles(limits.maxFiles), m_staleSeconds(limits.staleSeconds),
      m_folder(folder.isEmpty() ? defaultFolder(limits) : std::move(folder)),
      m_download(download ? std::move(download) : Download(&TeskImageDiskStore::plainDownload))
{
}

// Hashing turns an address of any length and characters into 64 hex digits plus ".img", which is a
// valid file name. Addresses differing in a single letter's case get separate files.
QString TeskImageDiskStore::fileNameFor(const QString &address)
{
    return QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex())
           + QStringLiteral(".img");
}

QCoro::Task<std::optional<QByteArray>> TeskImageDiskStore::read(QString address)
{
    const QString path = m_folder + QLatin1Char('/') + fileNameFor(address);
    const QDateTime now = Clock::instance().now();
    const qint64 stale = m_staleSeconds;
    auto work = [path, now, stale]() -> std::optional<QByteArray> {
        const QFileInfo info(path);
        if (!info.exists())
            return std::nullopt;
        // With a limit of 100 seconds, an image fetched 100 seconds ago is still served and one of
        // 101 is removed.
        if (info.fileTime(QFileDevice::FileModificationTime).secsTo(now) > stale) {
            QFile::remove(path);
            return std::nullopt;
        }
        bool ok = false;
        QByteArray bytes = SafeFile::readAll(path, &ok);
        // An unreadable or empty file counts as a miss, so fetch() downloads the image again.
        if (!ok || bytes.isEmpty())
            return std::nullopt;
        // Only the access time moves: reading protects a file from trimming but doesn't make it
        // any fresher.
        stamp(path, now, false);
        return bytes;
    };
    std::optional<QByteArray> bytes = co_await runInWorker(std::move(work));
    co_return bytes;
}

QCoro::Task<bool> TeskImageDiskStore::write(QString address, QByteArray bytes)
{
    const QString folder = m_folder;
    const QString path = folder + QLatin1Char('/') + fileNameFor(address);
    const QDateTime now = Clock::instance().now();
    const int maxFiles = m_maxFiles;
    auto work = [folder, path, now, maxFiles, bytes = std::move(bytes)]() -> bool {
        if (!SafeFile::ensurePrivateDir(folder) || !SafeFile::writeAtomically(path, bytes, SafeFile::OwnerOnly))
            return false;
        // Stamped before trimming and with the app's Clock, the same one read() measures age
        // against.
        stamp(path, now, true);
        trim(folder, maxFiles, path);
        return true;
    };
    const bool stored = co_await runInWorker(std::move(work));
    co_return stored;
}

QCoro::Task<std::optional<QByteArray>> TeskImageDiskStore::fetch(QString address)
{
    // The first caller for an address creates the Flight; callers arriving while it is listed
    // share it. The local shared_ptr keeps it alive after it leaves the map.
    std::shared_ptr<Flight> flight = m_inFlight.value(address);
    if (!flight) {
        flight = std::make_shared<Flight>();
        m_inFlight.insert(address, flight);
    }
    std::function<QCoro::Task<std::optional<QByteArray>>()> operation = [this, address] {
        return readOrDownload(address);
    };
    QCoro::Task<std::optional<QByteArray>> joined = flight->run(std::move(operation));
    std::optional<QByteArray> bytes = co_await std::move(joined);
    // Whoever resumes first forgets the finished fetch; a later fetch reads the file.
    if (m_inFlight.value(address) == flight && !flight->isRunning())
        m_inFlight.remove(address);
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> TeskImageDiskStore::readOrDownload(QString address)
{
    std::optional<QByteArray> stored = co_await read(address);
    if (stored)
        co_return stored;
    std::optional<QByteArray> downloaded = co_await m_download(address);
    if (!downloaded)
        co_return std::nullopt;
    // The result is ignored: if storing fails the caller still gets the image, and a later fetch
    // downloads it again.
    co_await write(address, *downloaded);
    co_return downloaded;
}

// Removes the image files but leaves the folder and any running fetches alone, so a fetch that
// ends later can store its file again.
QCoro::Task<> TeskImageDiskStore::clear()
{
    auto removeAll = [folder = m_folder] {
        for (const QFileInfo &file : QDir(folder).entryInfoList(imageFilter(), QDir::Files))
            QFile::remove(file.filePath());
    };
    co_await runInWorker(std::move(removeAll));
}

// Stale images are counted too, as they stay on disk until a read or a trim removes them. The
// folder is listed on the calling thread.
int TeskImageDiskStore::fileCount() const
{
    return int(QDir(m_folder).entryList(imageFilter(), QDir::Files).size());
}

} // namespace tesk
