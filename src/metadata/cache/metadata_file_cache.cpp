/*
 * Keeps metadata records as JSON files and does the disk work in lambdas handed to a worker.
 * Reading and writing build the path from the content id in the same way, while counting,
 * measuring and clearing take whatever "*.json" files the folder holds. The lambdas capture copies
 * of the folder, path or bytes instead of `this`, so they do not touch the cache object while they
 * run.
 */
#include "metadata/cache/metadata_file_cache.h"

#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "platform/storage/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tesk {

namespace {

QFileInfoList recordFiles(const QString &folder)
{
    return QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files);
}

} // namespace

MetadataFileCache::MetadataFileCache(QString folder)
    : m_folder(folder.isEmpty()
                       ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tesk_tmdb_cache")
                       : std::move(folder))
{
}

QString MetadataFileCache::safeName(const QString &contentId)
{
    // Upper-case letters are replaced too, not lowered: "tmdb:Ab1" becomes "tmdb__b1". Different
    // ids can therefore share a name, which is why read() checks the id inside the record.
    QString name = contentId;
    for (QChar &ch : name) {
        const char16_t c = ch.unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'))
            ch = QLatin1Char('_');
    }
    return name.left(100);
}

QCoro::Task<std::optional<VisualMetadata>> MetadataFileCache::read(QString contentId) const
{
    const QString path = m_folder + QLatin1Char('/') + safeName(contentId) + QStringLiteral(".json");
    const QDateTime now = Clock::instance().now().toLocalTime();
    auto load = [path, contentId, now]() -> std::optional<VisualMetadata> {
        if (!QFileInfo::exists(path))
            return std::nullopt;
        bool ok = false;
        const QByteArray bytes = SafeFile::readAll(path, &ok);
        if (!ok)
            return std::nullopt;
        std::optional<VisualMetadata> record = VisualMetadata::fromJsonString(bytes);
        // "a:b" and "a.b" both lead to a_b.json. A record of the other id is a miss, but its file
        // stays because it is still good for that id.
        if (!record || record->contentId != contentId)
            return std::nullopt;
        // A record fetched "after" now was fetched while the clock was wrong: its age is
        // unknown, so it is fetched again rather than kept until that time came round.
        const qint64 ageMs = record->fetchedAt.msecsTo(now);
        // The division drops the part day: 30 days and 23 hours give 30 and the record is kept, 31
        // full days give 31 and it is removed.
        if (ageMs < 0 || ageMs / 86'400'000 > kMaxAgeDays) { // whole days
            QFile::remove(path);
            return std::nullopt;
        }
        return record;
    };
    co_return co_await runInWorker(std::move(load));
}

QCoro::Task<bool> MetadataFileCache::write(VisualMetadata record) const
{
    const QString folder = m_folder;
    const QString path = folder + QLatin1Char('/') + safeName(record.contentId) + QStringLiteral(".json");
    // The record is turned into bytes here, before the worker starts. The folder has to exist
    // before the file is written, so a failure to make it skips the write and yields false.
    auto save = [folder, path, bytes = record.toJsonString()] {
        return SafeFile::ensurePrivateDir(folder) && SafeFile::writeAtomically(path, bytes, SafeFile::OwnerOnly);
    };
    co_return co_await runInWorker(std::move(save));
}

QCoro::Task<int> MetadataFileCache::count() const
{
    auto countFiles = [folder = m_folder] { return int(recordFiles(folder).size()); };
    co_return co_await runInWorker(std::move(countFiles));
}

QCoro::Task<qint64> MetadataFileCache::sizeBytes() const
{
    auto measure = [folder = m_folder] {
        qint64 total = 0;
        for (const QFileInfo &file : recordFiles(folder))
            total += file.size();
        return total;
    };
    co_return co_await runInWorker(std::move(measure));
}

QCoro::Task<> MetadataFileCache::clear() const
{
    auto removeAll = [folder = m_folder] {
        for (const QFileInfo &file : recordFiles(folder))
            QFile::remove(file.filePath());
    };
    co_await runInWorker(std::move(removeAll));
}

} // namespace tesk
