/*
 * Keeps each playlist's guide on disk as a file plus a save time in the preferences, and treats
 * the pair as an entry only when both are there. Storing writes the file first and the time last;
 * reading checks the time first and then decodes the file. File work runs in workers, while
 * preferences and the removal counts are touched outside the worker closures. Those counts let a
 * removal win over a write that was already running.
 */
#include "content/epg/epg_cache_repository.h"

#include "content/epg/epg_library_codec.h"
#include "platform/storage/cache_folder.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/safe_file.h"
#include "content/utils/string_utils.h"
#include "content/models/epg_hours.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>

namespace tesk {

namespace {

constexpr qint64 kFreshHours = 12;

QFileInfoList plainFiles(const QString &folder)
{
    // Creates the folder if needed, so that listing works before the first save. Hidden and system
    // files are asked for explicitly because Qt leaves them out otherwise; subfolders are not
    // listed.
    SafeFile::ensurePrivateDir(folder);
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

bool EpgCacheEntry::expired() const
{
    return expiredAt(Clock::instance().nowMs());
}

bool EpgCacheEntry::expiredAt(qint64 nowMs) const
{
    // A save time ahead of now was taken while the clock was wrong (a box without a
    // clock battery starts at a guessed time): the guide's age is unknown, so it is
    // downloaded again. Taken as fresh, it would stand until that time came round.
    const qint64 elapsed = nowMs - savedAtMs;
    // The division drops the part hour: 11 h 59 min gives 11 and is still fresh, exactly 12 h
    // gives 12 and is expired.
    return elapsed < 0 || elapsed / kHourMs >= kFreshHours;
}

EpgCacheRepository &EpgCacheRepository::instance()
{
    static EpgCacheRepository repository(privateCacheFolder() + QStringLiteral("/epg"));
    return repository;
}

EpgCacheRepository::EpgCacheRepository(QString folder) : m_folder(std::move(folder)) {}

QString EpgCacheRepository::safeKey(const QString &id)
{
    return StringUtils::safeFileKey(id);
}

QString EpgCacheRepository::fileFor(const QString &id) const
{
    return m_folder + QLatin1Char('/') + safeKey(id) + QStringLiteral(".json");
}

QCoro::Task<std::optional<EpgCacheEntry>> EpgCacheRepository::get(QString playlistId) const
{
    try {
        const QString path = fileFor(playlistId);
        // Looked up first, so a playlist without a save time costs no worker run and no decoding.
        // The key takes the id as it is; only the file name uses the safe form.
        const auto savedAt = Preferences::instance().getInt(savedAtKeyPrefix() + playlistId);
        if (!savedAt)
            co_return std::nullopt;
        auto read = [path]() -> std::optional<EpgLibrary> {
            if (!QFileInfo(path).isFile())
                return std::nullopt;
            return EpgLibraryCodec::decodeFile(path);
        };
        std::optional<EpgLibrary> library = co_await runInWorker(std::move(read));
        if (!library)
            co_return std::nullopt;
        co_return EpgCacheEntry{std::move(*library), *savedAt};
    } catch (...) {
        co_return std::nullopt;
    }
}

namespace {

// Removals per file, UI thread only: a write that was running when its file was
// removed must not bring the file back.
QHash<QString, quint64> &removalsOf()
{
    // Counts only grow, and a path never removed reads as 0 through value(), which adds no entry.
    static QHash<QString, quint64> removals;
    return removals;
}

} // namespace

QCoro::Task<bool> EpgCacheRepository::put(QString playlistId, EpgLibrary library) const
{
    try {
        const QString path = fileFor(playlistId);
        const QString folder = m_folder;
        // Must be read before the first suspension: a removal made during the write then shows up
        // as a different count.
        const quint64 removalsBefore = removalsOf().value(path);
        auto write = [path, folder, stored = std::move(library)]() -> bool {
            if (!SafeFile::ensurePrivateDir(folder))
                return false;
            // Streamed: the file of a large guide is never whole in memory.
            const auto produce = [&stored](const SafeFile::PieceWriter &write) {
                return EpgLibraryCodec::encodeTo(stored, write);
            };
            return SafeFile::writeAtomically(path, produce, SafeFile::OwnerOnly);
        };
        const bool written = co_await runInWorker(std::move(write));
        if (!written)
            co_return false;
        // If the count was 0 at the start and remove() raised it to 1 during the write, the file
        // just written is deleted again and no save time is stored.
        if (removalsOf().value(path) != removalsBefore) {
            auto removeFile = [path] { return QFile::remove(path); };
            co_await runInWorker(std::move(removeFile));
            co_return false;
        }
        // Set only after the file is in place, so a failed write leaves the earlier guide with its
        // earlier time.
        Preferences::instance().setInt(savedAtKeyPrefix() + playlistId, Clock::instance().nowMs());
        co_return true;
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<qint64> EpgCacheRepository::sizeBytes() const
{
    try {
        auto sum = [folder = m_folder]() -> qint64 {
            qint64 total = 0;
            for (const QFileInfo &file : plainFiles(folder))
                total += file.size();
            return total;
        };
        co_return co_await runInWorker(std::move(sum));
    } catch (...) {
        co_return 0;
    }
}

int EpgCacheRepository::entriesCount() const
{
    // Counts preference keys, not files, so it needs no disk access or worker.
    return int(Preferences::instance().keys(savedAtKeyPrefix()).size());
}

QCoro::Task<> EpgCacheRepository::clearAll() const
{
    try {
        auto removeFiles = [folder = m_folder]() -> bool {
            for (const QFileInfo &file : plainFiles(folder)) {
                // A failure keeps all save times, including those of files already deleted; get()
                // finds no file for these and returns none.
                if (!QFile::remove(file.absoluteFilePath()))
                    return false;
            }
            return true;
        };
        const bool removed = co_await runInWorker(std::move(removeFiles));
        if (!removed)
            co_return;
        Preferences &preferences = Preferences::instance();
        for (const QString &key : preferences.keys(savedAtKeyPrefix()))
            preferences.remove(key);
    } catch (...) {
    }
}

QCoro::Task<> EpgCacheRepository::remove(QString playlistId) const
{
    try {
        // Raised before the first suspension, so a put() still writing this path sees the change
        // when it resumes.
        ++removalsOf()[fileFor(playlistId)];
        auto removeFile = [path = fileFor(playlistId)]() -> bool {
            return !QFileInfo::exists(path) || QFile::remove(path);
        };
        co_await runInWorker(std::move(removeFile));
        // Without its save time a file left behind is never read again.
        Preferences::instance().remove(savedAtKeyPrefix() + playlistId);
    } catch (...) {
    }
}

} // namespace tesk
