/*
 * Keeps each image in a file of its own and uses the two file times as the index: the modification
 * time tells when the image was fetched and decides whether it is stale, the access time tells
 * when it was last used and decides what trim() removes. read() and write() copy what they need
 * from the store before the worker starts, so the file work does not touch the store object.
 */
#include "core/ui/tesk_image_disk_store.h"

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
QString defaultFolder(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images/") + name;
}

// Drops the least recently used files (by access time) beyond `maxFiles`.
void trim(const QString &folder, int maxFiles)
{
    QDir dir(folder);
    // Counted by name first, so the access times are read and sorted only when the store is over
    // its limit.
    if (dir.entryList({QStringLiteral("*.img")}, QDir::Files).size() <= maxFiles)
        return;
    QFileInfoList files = dir.entryInfoList({QStringLiteral("*.img")}, QDir::Files);
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.fileTime(QFileDevice::FileAccessTime) < b.fileTime(QFileDevice::FileAccessTime);
    });
    // The oldest uses come first: with 1,203 files and a limit of 1,200, indexes 0 to 2 are
    // removed.
    for (qsizetype i = 0; i < files.size() - maxFiles; ++i)
        QFile::remove(files[i].filePath());
}
} // namespace

TeskImageDiskStore &TeskImageDiskStore::posters()
{
    static TeskImageDiskStore store(QString::fromLatin1(kPostersName), 1200, 2'592'000);
    return store;
}

TeskImageDiskStore &TeskImageDiskStore::logos()
{
    static TeskImageDiskStore store(QString::fromLatin1(kLogosName), 1500, 5'184'000);
    return store;
}

TeskImageDiskStore *TeskImageDiskStore::byName(const QString &name)
{
    if (name == QLatin1String(kPostersName))
        return &posters();
    if (name == QLatin1String(kLogosName))
        return &logos();
    return nullptr;
}

// The default folder is built from m_name because `name` has already been moved from; m_name must
// stay declared before m_folder.
TeskImageDiskStore::TeskImageDiskStore(QString name, int maxFiles, qint64 staleSeconds, QString folder)
    : m_name(std::move(name)), m_maxFiles(maxFiles), m_staleSeconds(staleSeconds),
      m_folder(folder.isEmpty() ? defaultFolder(m_name) : std::move(folder))
{
}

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
        QFile file(path);
        if (!file.exists())
            return std::nullopt;
        const QDateTime fetched = QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
        // A file exactly as old as the limit is still served. A fetch time later than `now` gives
        // a negative age and counts as fresh.
        if (fetched.secsTo(now) > stale) {
            file.remove();
            return std::nullopt;
        }
        bool ok = false;
        QByteArray bytes = SafeFile::readAll(path, &ok);
        if (!ok || bytes.isEmpty())
            return std::nullopt;
        // The access time marks the use, for the least-recently-used trim.
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileAccessTime);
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
        QFile file(path);
        // The modification time is the fetch time on the process clock (for the age
        // limit); the access time the last use.
        if (file.open(QIODevice::ReadWrite)) {
            file.setFileTime(now, QFileDevice::FileModificationTime);
            file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileAccessTime);
        }
        // Comes after the access time is set, so the new file sorts as the latest used. Neither
        // the times nor the trim affect the result, which tells only whether the bytes were
        // stored.
        trim(folder, maxFiles);
        return true;
    };
    const bool stored = co_await runInWorker(std::move(work));
    co_return stored;
}

int TeskImageDiskStore::fileCount() const
{
    return int(QDir(m_folder).entryList({QStringLiteral("*.img")}, QDir::Files).size());
}

} // namespace tesk
