/*
 * Stores playlists and reads them back through three places: JSON files handled in a worker, a
 * small record in the preference store, and the library mirror. A save takes the playlist's lock,
 * changes the files first and writes the record last, so a failed library write leaves the old
 * record standing. A full or preview read starts from the record, asks the mirror whether it holds
 * the recorded hash, and otherwise decodes the file. The folder and the mirror come from two
 * globals that every instance shares.
 */
#include "playlist/cache/playlist_cache.h"
#include "content/utils/string_utils.h"

#include "catalog/library_mirror_store.h"
#include "platform/storage/cache_folder.h"
#include "platform/debug/perf_log.h"
#include "platform/async/async.h"
#include "platform/async/async_mutex.h"
#include "platform/async/clock.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/safe_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cmath>
#include <memory>

namespace tesk {

namespace {

// Empty selects the default folder. It is read each time a path is built, so a change applies from
// the next call on.
QString g_directory;
LibraryMirrorStore *g_mirror = nullptr;

LibraryMirrorStore &mirror()
{
    return g_mirror ? *g_mirror : LibraryMirrorStore::instance();
}

// One lock per playlist, shared by every PlaylistCache: the saves of a playlist run
// one after another, so a file and its meta record come from the same save.
AsyncMutex &saveLockFor(const QString &playlistId)
{
    // Entries are never removed, and each mutex sits behind a pointer, so a returned reference
    // stays valid when the hash grows and moves its entries. The hash has no lock of its own: call
    // this on the UI thread only.
    static QHash<QString, std::shared_ptr<AsyncMutex>> locks;
    auto &lock = locks[playlistId];
    // The lookup above inserts a null pointer for an id seen for the first time.
    if (!lock)
        lock = std::make_shared<AsyncMutex>();
    return *lock;
}

QString metaKey(const QString &playlistId)
{
    return PlaylistCache::metaKeyPrefix() + playlistId;
}

// The stored record as JSON; none without a key or when it does not parse.
std::optional<Json> readRecord(const QString &playlistId)
{
    const auto text = Preferences::instance().getString(metaKey(playlistId));
    if (!text)
        return std::nullopt;
    // With exceptions switched off, bad text gives a discarded value instead of a throw, which
    // matters to callers that have no try block, such as getHash.
    Json parsed = Json::parse(text->toStdString(), nullptr, false);
    if (parsed.is_discarded())
        return Json(); // present but unreadable: null, which no reader accepts
    return parsed;
}

// The "hash" of a record; none when the record is not an object or the hash not text.
std::optional<QString> hashOf(const Json &record)
{
    if (!record.is_object())
        return std::nullopt;
    // A missing or null hash gives an empty string, not none. getPreview relies on the difference:
    // empty skips the mirror but still reads the file, none gives up.
    const auto hash = record.find("hash");
    if (hash == record.end() || hash->is_null())
        return QString();
    if (!hash->is_string())
        return std::nullopt;
    return QString::fromStdString(hash->get<std::string>());
}

qint64 nowMs()
{
    return Clock::instance().nowMs();
}

// Rounds to the nearest whole number: 1536 characters are 1.5 and give "2".
QString kilobytes(qint64 characters)
{
    return QString::number(std::llround(double(characters) / 1024.0));
}

// True also when there was nothing to delete, so a first save without a library file goes on to
// write its record.
bool removeFileIfExists(const QString &path)
{
    return !QFile::exists(path) || QFile::remove(path);
}

} // namespace

QString PlaylistCache::directory()
{
    return g_directory.isEmpty() ? privateCacheFolder() + QStringLiteral("/playlists") : g_directory;
}

void PlaylistCache::setDirectory(const QString &folder)
{
    g_directory = folder;
}

// The pointer is kept but not owned. The store must outlive every use, including the indexing that
// put leaves running after it has returned.
void PlaylistCache::setMirror(LibraryMirrorStore *database)
{
    g_mirror = database;
}

QString PlaylistCache::fileKey(const QString &playlistId)
{
    return StringUtils::safeFileKey(playlistId);
}

// An id "home/1" gives "home_1.json" here and "home_1_preview.json" for the preview.
QString PlaylistCache::libraryPath(const QString &playlistId)
{
    return directory() + u'/' + fileKey(playlistId) + QStringLiteral(".json");
}

QString PlaylistCache::previewPath(const QString &playlistId)
{
    return directory() + u'/' + fileKey(playlistId) + QStringLiteral("_preview.json");
}

// The result is the byte count, or -1 when encoding or writing failed, and `writtenBytes` receives
// that same value. The pointer is written after the worker ends, so its target must live until the
// task completes.
QCoro::Task<bool> PlaylistCache::writeLibraryFile(QString path, ContentLibrary library, const char *timingLabel,
                                                  qint64 *writtenBytes, bool asPreview)
{
    // Read before the worker starts, so the worker never touches the global folder setting.
    const QString folder = directory();
    auto work = [path, folder, library = std::move(library), asPreview]() -> qint64 {
        QElapsedTimer stopwatch;
        stopwatch.start();
        QByteArray bytes;
        // Encoding can throw, for instance on text that is not valid UTF-8. Turning that into -1
        // makes it look like a failed write to the caller.
        try {
            const ContentLibrary preview = asPreview ? buildPreviewLibrary(library) : ContentLibrary();
            bytes = QByteArray::fromStdString((asPreview ? preview : library).toJson().dump());
        } catch (...) {
            return -1;
        }
        if (!SafeFile::ensurePrivateDir(folder) || !SafeFile::writeAtomically(path, bytes, SafeFile::OwnerOnly))
            return -1;
        return bytes.size();
    };
    QElapsedTimer stopwatch;
    stopwatch.start();
    const qint64 written = co_await runInWorker(std::move(work));
    if (timingLabel)
        PerfLog::log(QString::fromLatin1(timingLabel), stopwatch);
    if (writtenBytes)
        *writtenBytes = written;
    co_return written >= 0;
}

// Builds the record from scratch and carries over only "createdAt". Saving without a probe
// therefore drops the one stored before, unlike touchAfterRemoteCheck, which keeps it.
void PlaylistCache::writeMeta(const QString &playlistId, const QString &hash, qint64 fileBytes,
                              const std::optional<HttpProbeResult> &probe)
{
    const qint64 now = nowMs();
    // An earlier record that cannot be read counts as absent: it must not block
    // every later save of the playlist.
    qint64 createdAt = now;
    // The first save time survives later saves. A number stored with a fraction is accepted and
    // cut, and any other type falls back to the current time.
    if (const auto old = readRecord(playlistId); old && old->is_object()) {
        const auto created = old->find("createdAt");
        if (created != old->end() && created->is_number_integer())
            createdAt = created->get<qint64>();
        else if (created != old->end() && created->is_number_float())
            createdAt = qint64(created->get<double>());
    }
    Json record = Json::object();
    record["hash"] = hash.toStdString();
    record["createdAt"] = createdAt;
    record["updatedAt"] = now;
    record["fileBytes"] = fileBytes;
    if (probe)
        record["remoteProbe"] = probe->toJson();
    Preferences::instance().setString(metaKey(playlistId), QString::fromStdString(record.dump()));
}

QCoro::Task<bool> PlaylistCache::put(QString playlistId, ContentLibrary library, QString hash,
                                     std::optional<HttpProbeResult> probe)
{
    // Held to the end of the coroutine, across every await below, so another save of this playlist
    // cannot slip in between its file and its record.
    AsyncMutex::Guard guard = co_await saveLockFor(playlistId).lock();
    qint64 written = -1;
    const bool ok = co_await writeLibraryFile(libraryPath(playlistId), library, "PlaylistCache.encode library",
                                              &written);
    if (!ok)
        co_return false; // the library and record stored before stay as they were
    // The outcome of the preview is not checked: once the library file is written, the record
    // follows either way.
    co_await savePreviewUnlocked(playlistId, library);
    writeMeta(playlistId, hash, written, probe);
    // The library was copied for both files above and is moved only here, at its last use.
    detach(mirror().indexLibrary(playlistId, std::move(library), hash), "playlist cache: mirror library");
    co_return true;
}

QCoro::Task<> PlaylistCache::savePreview(QString playlistId, ContentLibrary library)
{
    AsyncMutex::Guard guard = co_await saveLockFor(playlistId).lock();
    co_await savePreviewUnlocked(std::move(playlistId), std::move(library));
}

// Takes no lock itself: the caller must already hold the playlist's save lock, as put, savePreview
// and saveLightweight do.
QCoro::Task<> PlaylistCache::savePreviewUnlocked(QString playlistId, ContentLibrary library)
{
    // The preview is cut in the worker that writes it: reserving room for thousands of
    // groups on this thread could first make the allocator consolidate every small
    // block let go of since (tens of milliseconds after a large library was freed).
    co_await writeLibraryFile(previewPath(playlistId), std::move(library), nullptr, nullptr, true);
}

QCoro::Task<> PlaylistCache::saveLightweight(QString playlistId, ContentLibrary library, QString hash,
                                             std::optional<HttpProbeResult> probe)
{
    AsyncMutex::Guard guard = co_await saveLockFor(playlistId).lock();
    co_await savePreviewUnlocked(playlistId, std::move(library));
    // An old library file must be gone before the new hash is recorded. Otherwise get could fall
    // back to that file, return it as current and index it in the mirror under the new hash.
    if (!removeFileIfExists(libraryPath(playlistId)))
        co_return;
    // The size is 0 because no library file belongs to this record.
    writeMeta(playlistId, hash, 0, probe);
}

QCoro::Task<> PlaylistCache::saveMetaOnly(QString playlistId, QString hash, std::optional<HttpProbeResult> probe)
{
    AsyncMutex::Guard guard = co_await saveLockFor(playlistId).lock();
    // Same rule as in saveLightweight: no new hash while an older library file remains. The
    // preview file is left alone.
    if (!removeFileIfExists(libraryPath(playlistId)))
        co_return;
    writeMeta(playlistId, hash, 0, probe);
}

QCoro::Task<> PlaylistCache::touchAfterRemoteCheck(QString playlistId, std::optional<HttpProbeResult> probe)
{
    AsyncMutex::Guard guard = co_await saveLockFor(playlistId).lock();
    // Read only once the lock is held, so it sees the record of a save that was still running. The
    // record is edited in place, which keeps its hash, "createdAt" and file size, and none is
    // created when there was none.
    auto record = readRecord(playlistId);
    if (!record || !record->is_object())
        co_return;
    (*record)["updatedAt"] = nowMs();
    if (probe)
        (*record)["remoteProbe"] = probe->toJson();
    Preferences::instance().setString(metaKey(playlistId), QString::fromStdString(record->dump()));
}

// None means the file is missing, unreadable or not decodable. Timing is logged in the last case
// too, since the file was found.
QCoro::Task<std::optional<ContentLibrary>> PlaylistCache::readLibraryFile(QString path, QString readLabel,
                                                                          QString decodeLabel)
{
    struct Read {
        bool found = false;
        qint64 characters = 0;
        std::optional<ContentLibrary> library;
        qint64 readMs = 0;
    };
    auto work = [path]() -> Read {
        Read read;
        QElapsedTimer stopwatch;
        stopwatch.start();
        bool ok = false;
        const QByteArray bytes = SafeFile::readAll(path, &ok);
        if (!ok)
            return read;
        read.found = true;
        // Counts UTF-16 units for the log labels, so the figure can be smaller than the file's
        // byte size.
        read.characters = QString::fromUtf8(bytes).size();
        read.readMs = stopwatch.elapsed();
        try {
            read.library = ContentLibrary::fromJson(Json::parse(bytes.constData(), bytes.constData() + bytes.size()));
        } catch (...) {
        }
        return read;
    };
    // Settles the common case of no file without starting a worker.
    if (!QFileInfo(path).isFile())
        co_return std::nullopt;
    QElapsedTimer stopwatch;
    stopwatch.start();
    Read read = co_await runInWorker(std::move(work));
    if (!read.found)
        co_return std::nullopt;
    if (!readLabel.isEmpty())
        PerfLog::_emit(readLabel + kilobytes(read.characters) + QStringLiteral(" KB)"));
    PerfLog::log(decodeLabel.isEmpty() ? QStringLiteral("PlaylistCache.decode+transfer library")
                                        : decodeLabel + kilobytes(read.characters) + QStringLiteral(" KB)"),
                  stopwatch);
    co_return std::move(read.library);
}

QCoro::Task<std::optional<PlaylistCacheEntry>> PlaylistCache::get(QString playlistId)
{
    try {
        const auto record = readRecord(playlistId);
        if (!record)
            co_return std::nullopt;
        // Only checks the record: one with a member of the wrong type counts as not cached, even
        // if a library file exists.
        if (!PlaylistCacheMeta::fromPrefs(playlistId, *record))
            co_return std::nullopt;
        const QString hash = hashOf(*record).value_or(QString());
        if (!hash.isEmpty()) {
            QElapsedTimer stopwatch;
            stopwatch.start();
            // The mirror is used only if it was indexed from the content the record describes. If
            // it cannot build the library after all, control falls through to the file.
            const bool mirrored = co_await mirror().hasIndex(playlistId, hash);
            if (mirrored) {
                auto library = co_await mirror().buildFull(playlistId);
                if (library) {
                    PerfLog::log(QStringLiteral("PlaylistCache.read sqlite full"), stopwatch);
                    co_return PlaylistCacheEntry{std::move(*library)};
                }
            }
        }
        auto library = co_await readLibraryFile(libraryPath(playlistId), QStringLiteral("PlaylistCache.read file ("),
                                                QString());
        if (!library)
            co_return std::nullopt;
        // Refills the mirror, so the next read is served from it.
        if (!hash.isEmpty())
            detach(mirror().indexLibrary(playlistId, *library, hash), "playlist cache: mirror library");
        co_return PlaylistCacheEntry{std::move(*library)};
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<ContentLibrary>> PlaylistCache::getPreview(QString playlistId)
{
    try {
        const auto record = readRecord(playlistId);
        if (!record)
            co_return std::nullopt;
        // Checks the hash alone, so unlike get, a record with an unusable time or size still
        // yields a preview.
        const auto hash = hashOf(*record);
        if (!hash)
            co_return std::nullopt;
        if (!hash->isEmpty()) {
            QElapsedTimer stopwatch;
            stopwatch.start();
            const bool mirrored = co_await mirror().hasIndex(playlistId, *hash);
            if (mirrored) {
                auto library = co_await mirror().buildPreview(playlistId);
                if (library) {
                    PerfLog::log(QStringLiteral("PlaylistCache.preview sqlite"), stopwatch);
                    co_return library;
                }
            }
        }
        co_return co_await readLibraryFile(previewPath(playlistId), QString(),
                                           QStringLiteral("PlaylistCache.preview decode ("));
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> PlaylistCache::getHash(QString playlistId)
{
    const auto record = readRecord(playlistId);
    if (!record)
        co_return std::nullopt;
    // A record without a hash and one with an unusable hash both end as none, so callers never
    // receive an empty string.
    const auto hash = hashOf(*record);
    if (!hash || hash->isEmpty())
        co_return std::nullopt;
    co_return hash;
}

QCoro::Task<std::optional<PlaylistCacheMeta>> PlaylistCache::getMeta(QString playlistId)
{
    const auto record = readRecord(playlistId);
    if (!record)
        co_return std::nullopt;
    auto meta = PlaylistCacheMeta::fromPrefs(playlistId, *record);
    if (!meta)
        co_return std::nullopt;
    // The size on disk wins over the recorded one, which remains only when there is no library
    // file, for example 0 after saveMetaOnly.
    const QFileInfo file(libraryPath(playlistId));
    if (file.isFile())
        meta->fileBytes = file.size();
    co_return meta;
}

QCoro::Task<qint64> PlaylistCache::sizeBytes()
{
    const QString folder = directory();
    auto work = [folder]() -> qint64 {
        qint64 total = 0;
        // Counts previews and any other files directly in the folder, but not subfolders. A
        // missing folder gives an empty list and so 0.
        for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
            total += file.size();
        return total;
    };
    co_return co_await runInWorker(std::move(work));
}

QCoro::Task<qint64> PlaylistCache::entriesCount()
{
    // Counts records, not files, so a playlist saved by saveMetaOnly is included.
    co_return Preferences::instance().keys(metaKeyPrefix()).size();
}

QCoro::Task<> PlaylistCache::clearAll()
{
    const QString folder = directory();
    auto work = [folder] {
        for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
            if (file.fileName().endsWith(QStringLiteral(".json")))
                QFile::remove(file.filePath());
    };
    co_await runInWorker(std::move(work));
    // The list is fetched before the loop, so removing keys does not disturb it. Cutting the 12
    // characters of "playlist_v3_" off a key leaves the playlist id that the mirror expects.
    const QStringList keys = Preferences::instance().keys(metaKeyPrefix());
    for (const QString &key : keys) {
        Preferences::instance().remove(key);
        // The mirror holds the same stream addresses as the files: it goes with them.
        co_await mirror().deleteSource(key.mid(metaKeyPrefix().size()));
    }
}

QCoro::Task<> PlaylistCache::removePlaylist(QString playlistId)
{
    // Waits for a running save, so the files and record it writes are deleted as well.
    AsyncMutex::Guard guard = co_await saveLockFor(playlistId).lock();
    const QString library = libraryPath(playlistId);
    const QString preview = previewPath(playlistId);
    auto work = [library, preview] {
        QFile::remove(library);
        QFile::remove(preview);
    };
    co_await runInWorker(std::move(work));
    Preferences::instance().remove(metaKey(playlistId));
    Preferences::instance().remove(baselineKeyPrefix() + playlistId);
    co_await mirror().deleteSource(playlistId);
}

} // namespace tesk
