#pragma once

#include "content/models/content_library.h"
#include "platform/storage/sqlite_worker.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <array>
#include <optional>

namespace tesk {

// A mirror of whole content libraries in SQLite, one per source, so the playlist
// cache can rebuild a source's library, or a capped preview of it, without its JSON
// file. Each operation runs on the mirror's SQLite thread and never throws; a failure
// gives the operation's empty result (the caller falls back to the JSON file).
// Mirroring a source is one transaction, and a rebuild reads in one job, so a rebuild
// sees either the old mirror or the new one, never a mix.
class LibraryMirrorStore {
public:
    static constexpr const char *kFileName = "tesk_catalog_v1.db";
    // Groups per list in a preview, in the library's list order (ch, mo, se, ra, ga).
    static constexpr std::array<int, 5> kPreviewGroups{90, 120, 120, 90, 90};
    static constexpr int kPreviewItemsPerGroup = 8;

    static const std::vector<std::string> &schemaStatements();

    // The mirror of the database file in `folder` (created when missing).
    explicit LibraryMirrorStore(const QString &folder);
    // The process-wide mirror in privateCacheFolder().
    static LibraryMirrorStore &instance();

    QString databasePath() const { return m_worker.path(); }
    // The mirror's SQLite thread (diagnostics and tests).
    SqliteWorker &worker() { return m_worker; }

    // Replaces the source's mirror with `library`, all or nothing: a library that
    // repeats a group id within a list or an item id within a group leaves the
    // previous mirror as it was.
    QCoro::Task<> indexLibrary(QString sourceId, ContentLibrary library, QString contentHash);
    // Whether the mirror holds the source at exactly `contentHash`.
    QCoro::Task<bool> hasIndex(QString sourceId, QString contentHash);
    // The mirrored library with at most kPreviewGroups groups per list and
    // kPreviewItemsPerGroup items per group; none on any failure.
    QCoro::Task<std::optional<ContentLibrary>> buildPreview(QString sourceId);
    // The whole mirrored library (five empty lists for a source never mirrored); none
    // on any failure, one unreadable item included.
    QCoro::Task<std::optional<ContentLibrary>> buildFull(QString sourceId);
    // Deletes the mirror of every source stored at this content hash. A text that is
    // not a content hash deletes nothing and gives false; true when the delete ran.
    QCoro::Task<bool> deleteForHash(QString contentHash);
    // Deletes the mirror of one source; true when the delete ran.
    QCoro::Task<bool> deleteSource(QString sourceId);

private:
    QCoro::Task<std::optional<ContentLibrary>> rebuild(QString sourceId, bool preview);

    SqliteWorker m_worker;
};

} // namespace tesk
