#include "shell/ui/image_disk_store.h"

#include "content/network/http_fetcher.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "platform/storage/safe_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace tesk {

namespace {

const QStringList &imageFilter()
{
    static const QStringList filter{QStringLiteral("*.img")};
    return filter;
}

bool isImageFileName(const QString &name)
{
    return name.endsWith(QStringLiteral(".img"));
}

// A stored file is the image's bytes, then a mark and the CRC-32 of those bytes. Files
// are written without waiting for the disk (they are rebuilt from the network), so
// after a power cut one may be short or empty: the mark and sum tell, and such a file
// is dropped and fetched again.
constexpr char kTrailerMark[4] = {'T', 'S', 'K', 'I'};
constexpr qsizetype kTrailerSize = 8;

quint32 checksum(const char *data, qsizetype size)
{
    return quint32(crc32_z(crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(data), size_t(size)));
}

QByteArray withTrailer(const QByteArray &bytes)
{
    QByteArray stored;
    stored.reserve(bytes.size() + kTrailerSize);
    stored.append(bytes);
    stored.append(kTrailerMark, sizeof kTrailerMark);
    const quint32 sum = qToBigEndian(checksum(bytes.constData(), bytes.size()));
    stored.append(reinterpret_cast<const char *>(&sum), sizeof sum);
    return stored;
}

// The image's bytes of a whole stored file; none for a torn or foreign one.
std::optional<QByteArray> withoutTrailer(QByteArray stored)
{
    const qsizetype size = stored.size() - kTrailerSize;
    if (size <= 0 || std::memcmp(stored.constData() + size, kTrailerMark, sizeof kTrailerMark) != 0)
        return std::nullopt;
    const quint32 sum = qFromBigEndian<quint32>(stored.constData() + size + sizeof kTrailerMark);
    if (sum != checksum(stored.constData(), size))
        return std::nullopt;
    stored.truncate(size);
    return stored;
}

QString defaultFolder(const ImageStoreLimits &limits)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/');
    if (*limits.parentFolder)
        folder += QLatin1String(limits.parentFolder) + QLatin1Char('/');
    return folder + QLatin1String(limits.name);
}

// Marks a file as used now; with `fetched` also as fetched now.
void stamp(const QString &path, const QDateTime &now, bool fetched)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return;
    if (fetched)
        file.setFileTime(now, QFileDevice::FileModificationTime);
    file.setFileTime(now, QFileDevice::FileAccessTime);
}

// What a store folder holds, by the last use of each file, read from the folder once per
// process and kept up as files are written and dropped. Listing and reading the times of
// a full folder at every write (some thousand system calls each) kept the shared worker
// threads busy while posters streamed in. A recorded time is never later than the
// file's own (reads stamp files without telling), so the oldest is checked on disk
// before it goes.
class FolderUse {
public:
    static FolderUse &of(const QString &folder)
    {
        static std::mutex mutex;
        static QHash<QString, std::shared_ptr<FolderUse>> folders;
        const std::lock_guard lock(mutex);
        std::shared_ptr<FolderUse> &use = folders[folder];
        if (!use)
            use = std::make_shared<FolderUse>();
        return *use;
    }

    // Records `written` as used at `now`, then drops the least recently used files
    // beyond `maxFiles`, never `written`.
    void trim(const QString &folder, int maxFiles, const QString &written, const QDateTime &now)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_read) {
            const QFileInfoList files = QDir(folder).entryInfoList(imageFilter(), QDir::Files);
            for (const QFileInfo &file : files)
                record(file.filePath(), file.fileTime(QFileDevice::FileAccessTime).toMSecsSinceEpoch());
            m_read = true;
        }
        record(written, now.toMSecsSinceEpoch());
        std::optional<qint64> keptTime;
        while (m_timeOf.size() > maxFiles && !m_byTime.empty()) {
            const auto oldest = m_byTime.begin();
            const auto [recorded, path] = *oldest;
            m_byTime.erase(oldest);
            if (path == written) {
                keptTime = recorded;
                continue;
            }
            const QFileInfo info(path);
            if (!info.exists()) {
                m_timeOf.remove(path);
                continue;
            }
            const qint64 used = info.fileTime(QFileDevice::FileAccessTime).toMSecsSinceEpoch();
            if (used > recorded) {
                m_byTime.emplace(used, path);
                m_timeOf.insert(path, used);
                continue;
            }
            QFile::remove(path);
            m_timeOf.remove(path);
        }
        if (keptTime)
            m_byTime.emplace(*keptTime, written);
    }

    void forget(const QString &path)
    {
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_timeOf.constFind(path); found != m_timeOf.cend()) {
            eraseEntry(*found, path);
            m_timeOf.erase(found);
        }
    }

    // The temporaries of writes a killed process never finished go at the store's first
    // use in the process; a clear takes those left since.
    void tidyOnce(const QString &folder)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (std::exchange(m_tidied, true))
                return;
        }
        SafeFile::removeStaleTemporaries(folder, &isImageFileName);
    }

    // The folder changed behind the record (emptied): it is read again at the next write.
    void reset()
    {
        const std::lock_guard lock(m_mutex);
        m_read = false;
        m_byTime.clear();
        m_timeOf.clear();
    }

private:
    void record(const QString &path, qint64 used)
    {
        if (const auto found = m_timeOf.constFind(path); found != m_timeOf.cend())
            eraseEntry(*found, path);
        m_byTime.emplace(used, path);
        m_timeOf.insert(path, used);
    }
    void eraseEntry(qint64 used, const QString &path)
    {
        auto [from, to] = m_byTime.equal_range(used);
        for (auto it = from; it != to; ++it)
            if (it->second == path) {
                m_byTime.erase(it);
                return;
            }
    }

    std::mutex m_mutex;
    bool m_read = false;
    bool m_tidied = false;
    std::multimap<qint64, QString> m_byTime;
    QHash<QString, qint64> m_timeOf;
};

} // namespace

ImageDiskStore &ImageDiskStore::posters()
{
    static ImageDiskStore store(kPosters);
    return store;
}

ImageDiskStore &ImageDiskStore::logos()
{
    static ImageDiskStore store(kLogos);
    return store;
}

ImageDiskStore &ImageDiskStore::blurredBackdrops()
{
    static ImageDiskStore store = [] {
        ImageDiskStore made(kBlurredBackdrops);
        // A hero blurs the very picture it shows as its poster.
        made.m_sharedSource = &posters();
        return made;
    }();
    return store;
}

ImageDiskStore *ImageDiskStore::byName(const QString &name)
{
    if (name == QLatin1String(kPosters.name))
        return &posters();
    if (name == QLatin1String(kLogos.name))
        return &logos();
    if (name == QLatin1String(kBlurredBackdropsId))
        return &blurredBackdrops();
    return nullptr;
}

QCoro::Task<std::optional<QByteArray>> ImageDiskStore::plainDownload(QString address)
{
    std::optional<QByteArray> bytes = co_await HttpFetcher::fetchBytes(std::move(address), kMaxImageBytes);
    co_return bytes;
}

ImageDiskStore::ImageDiskStore(const ImageStoreLimits &limits, QString folder, Download download)
    : m_name(QLatin1String(limits.name)), m_maxFiles(limits.maxFiles), m_staleSeconds(limits.staleSeconds),
      m_folder(folder.isEmpty() ? defaultFolder(limits) : std::move(folder)),
      m_download(download ? std::move(download) : Download(&ImageDiskStore::plainDownload))
{
}

QString ImageDiskStore::fileNameFor(const QString &address)
{
    return QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex())
           + QStringLiteral(".img");
}

QCoro::Task<std::optional<QByteArray>> ImageDiskStore::read(QString address)
{
    const QString path = m_folder + QLatin1Char('/') + fileNameFor(address);
    const QDateTime now = Clock::instance().now();
    const qint64 stale = m_staleSeconds;
    auto work = [folder = m_folder, path, now, stale]() -> std::optional<QByteArray> {
        FolderUse::of(folder).tidyOnce(folder);
        const QFileInfo info(path);
        if (!info.exists())
            return std::nullopt;
        // A file fetched "after" now was fetched while the clock was wrong: its age is
        // unknown, so it is fetched again rather than kept until that time came round.
        const QDateTime fetched = info.fileTime(QFileDevice::FileModificationTime);
        if (fetched > now || fetched.secsTo(now) > stale) {
            QFile::remove(path);
            FolderUse::of(folder).forget(path);
            return std::nullopt;
        }
        bool ok = false;
        std::optional<QByteArray> bytes = withoutTrailer(SafeFile::readAll(path, &ok));
        if (!ok)
            return std::nullopt;
        if (!bytes) {
            QFile::remove(path);
            FolderUse::of(folder).forget(path);
            return std::nullopt;
        }
        stamp(path, now, false);
        return bytes;
    };
    std::optional<QByteArray> bytes = co_await runInWorker(std::move(work));
    co_return bytes;
}

QCoro::Task<bool> ImageDiskStore::write(QString address, QByteArray bytes)
{
    const QString folder = m_folder;
    const QString path = folder + QLatin1Char('/') + fileNameFor(address);
    const QDateTime now = Clock::instance().now();
    const int maxFiles = m_maxFiles;
    auto work = [folder, path, now, maxFiles, bytes = std::move(bytes)]() -> bool {
        FolderUse::of(folder).tidyOnce(folder);
        if (!SafeFile::ensurePrivateDir(folder) ||
            !SafeFile::writeReplaceable(path, withTrailer(bytes), SafeFile::OwnerOnly))
            return false;
        stamp(path, now, true);
        FolderUse::of(folder).trim(folder, maxFiles, path, now);
        return true;
    };
    const bool stored = co_await runInWorker(std::move(work));
    co_return stored;
}

QCoro::Task<std::optional<QByteArray>> ImageDiskStore::fetch(QString address)
{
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
    if (bytes)
        noteFetched(address);
    co_return bytes;
}

void ImageDiskStore::noteFetched(const QString &address)
{
    const qint64 now = Clock::instance().monotonicMs();
    // Kept small: the addresses older than the window go once there are many.
    if (m_fetchedAt.size() >= 4'096)
        m_fetchedAt.removeIf([now](const auto &item) { return now - item.value() >= kWarmWindowMs; });
    m_fetchedAt.insert(address, now);
}

QCoro::Task<> ImageDiskStore::warm(QString address)
{
    const auto at = m_fetchedAt.constFind(address);
    if (at != m_fetchedAt.cend() && Clock::instance().monotonicMs() - *at < kWarmWindowMs)
        co_return;
    co_await fetch(std::move(address));
}

QCoro::Task<std::optional<QByteArray>> ImageDiskStore::storedOrArriving(QString address)
{
    if (const std::shared_ptr<Flight> flight = m_inFlight.value(address); flight && flight->isRunning()) {
        // Joins the running fetch: the operation is not started again.
        std::function<QCoro::Task<std::optional<QByteArray>>()> none;
        QCoro::Task<std::optional<QByteArray>> joined = flight->run(std::move(none));
        std::optional<QByteArray> bytes = co_await std::move(joined);
        co_return bytes;
    }
    std::optional<QByteArray> stored = co_await read(std::move(address));
    co_return stored;
}

QCoro::Task<std::optional<QByteArray>> ImageDiskStore::readOrDownload(QString address)
{
    std::optional<QByteArray> stored = co_await read(address);
    if (stored)
        co_return stored;
    if (m_sharedSource) {
        // The other store holds the picture or is downloading it: its bytes are kept
        // here too, and nothing is downloaded twice.
        std::optional<QByteArray> shared = co_await m_sharedSource->storedOrArriving(address);
        if (shared) {
            co_await write(address, *shared);
            co_return shared;
        }
    }
    std::optional<QByteArray> downloaded = co_await m_download(address);
    if (!downloaded)
        co_return std::nullopt;
    co_await write(address, *downloaded);
    co_return downloaded;
}

QCoro::Task<> ImageDiskStore::clear()
{
    m_fetchedAt.clear();
    auto removeAll = [folder = m_folder] {
        for (const QFileInfo &file : QDir(folder).entryInfoList(imageFilter(), QDir::Files))
            QFile::remove(file.filePath());
        // Temporaries of writes under way stay: their files land after the clear.
        SafeFile::removeStaleTemporaries(folder, &isImageFileName);
        FolderUse::of(folder).reset();
    };
    co_await runInWorker(std::move(removeAll));
}

int ImageDiskStore::fileCount() const
{
    return int(QDir(m_folder).entryList(imageFilter(), QDir::Files).size());
}

} // namespace tesk
