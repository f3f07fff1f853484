#pragma once

#include "playlist/cache/playlist_cache_meta.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

namespace tesk {

class LibraryMirrorStore;

// What the next start needs to show a playlist at once: its last loaded library as a
// JSON file, a small preview of it as a second file, and a meta record (content hash,
// save times, file size, change probe) in the preference store under "playlist_v3_"
// and the playlist id. Reads prefer the SQLite library mirror when it holds the same
// hash and fall back to the files, decoded in a worker.
//
// Cached libraries carry stream addresses with panel credentials, so the files live in
// "playlists" under the private cache folder (owner only), never under documents.
//
// Keeps nothing of its own: any number of instances work on the same folder and keys.
// Saves of one playlist run one after another, so a library file and its meta record
// always come from the same save. Never fails towards its caller. UI thread.
class PlaylistCache {
public:
    static QString metaKeyPrefix() { return QStringLiteral("playlist_v3_"); }
    // The change baseline the playlist loader keeps beside the meta record.
    static QString baselineKeyPrefix() { return QStringLiteral("tesk.refresh.baseline."); }

    PlaylistCache() = default;

    // The folder of the files ("playlists" in the private cache folder, or the one set).
    static QString directory();
    // Replaces the folder (tools and tests); empty restores the default.
    static void setDirectory(const QString &folder);
    // Replaces the library mirror (tools and tests); nullptr restores the process-wide one.
    static void setMirror(LibraryMirrorStore *mirror);
    // The id with every character but A-Z, a-z, 0-9, "_" and "-" made "_".
    static QString fileKey(const QString &playlistId);

    QCoro::Task<std::optional<PlaylistCacheEntry>> get(QString playlistId);
    QCoro::Task<std::optional<ContentLibrary>> getPreview(QString playlistId);
    QCoro::Task<std::optional<QString>> getHash(QString playlistId);
    QCoro::Task<std::optional<PlaylistCacheMeta>> getMeta(QString playlistId);

    // The library file, the preview and the meta record; then mirrors it (not awaited).
    // False, with the library and record stored before left as they were, when the
    // library file could not be written.
    QCoro::Task<bool> put(QString playlistId, ContentLibrary library, QString hash,
                          std::optional<HttpProbeResult> probe);
    QCoro::Task<> savePreview(QString playlistId, ContentLibrary library);
    // The preview and the meta record only (the index serves the playlist).
    QCoro::Task<> saveLightweight(QString playlistId, ContentLibrary library, QString hash,
                                  std::optional<HttpProbeResult> probe);
    // The meta record only (an M3U list: its text lives in the index).
    QCoro::Task<> saveMetaOnly(QString playlistId, QString hash, std::optional<HttpProbeResult> probe);
    // Renews "updatedAt" (and the probe when one is given) of an existing record.
    QCoro::Task<> touchAfterRemoteCheck(QString playlistId, std::optional<HttpProbeResult> probe);

    QCoro::Task<qint64> sizeBytes();
    QCoro::Task<qint64> entriesCount();
    // Deletes every library and preview file, every meta record and the mirrors of
    // those playlists.
    QCoro::Task<> clearAll();
    // Deletes everything kept for one playlist (a deleted source): its files, meta
    // record, change baseline and mirror.
    QCoro::Task<> removePlaylist(QString playlistId);

private:
    // The bodies use no member (there is none): a repository's forwarded task may
    // outlive the PlaylistCache value it was started on.
    // With `asPreview` the worker writes the library's preview (buildPreviewLibrary).
    static QCoro::Task<bool> writeLibraryFile(QString path, ContentLibrary library, const char *timingLabel,
                                       qint64 *writtenBytes, bool asPreview = false);
    static QCoro::Task<> savePreviewUnlocked(QString playlistId, ContentLibrary library);
    static void writeMeta(const QString &playlistId, const QString &hash, qint64 fileBytes,
                          const std::optional<HttpProbeResult> &probe);
    static QCoro::Task<std::optional<ContentLibrary>> readLibraryFile(QString path, QString readLabel,
                                                                      QString decodeLabel);
    static QString libraryPath(const QString &playlistId);
    static QString previewPath(const QString &playlistId);
};

} // namespace tesk
