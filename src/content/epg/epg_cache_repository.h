#pragma once

#include "content/models/epg_library.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// A stored guide and when it was saved.
struct EpgCacheEntry {
    EpgLibrary library;
    qint64 savedAtMs = 0;

    // Twelve whole hours or more since the save, or a save time ahead of now.
    bool expired() const;
    bool expiredAt(qint64 nowMs) const;
};

// The last downloaded guide of each playlist, so that a start or a switch within 12
// hours needs no network: one JSON file per playlist ("<safe id>.json") in the cache
// folder and its save time under "epg_v1_<id>" in the preference store. Guide
// addresses are not stored here. Files are written atomically and readable by the
// owner only; encoding, decoding and all file access run in workers. Every
// operation completes and never fails: a failure gives the fallback.
class EpgCacheRepository {
public:
    static QString savedAtKeyPrefix() { return QStringLiteral("epg_v1_"); }

    // The process-wide cache in privateCacheFolder() + "/epg".
    static EpgCacheRepository &instance();
    explicit EpgCacheRepository(QString folder);

    // The entry, stale ones too; none without both the file and the save time, or for
    // a file that does not read as a guide (the file is left as it is).
    QCoro::Task<std::optional<EpgCacheEntry>> get(QString playlistId) const;
    // Stores the guide, then its save time; false when the file could not be written
    // (the guide stored before, if any, stays as it was) or was removed meanwhile.
    QCoro::Task<bool> put(QString playlistId, EpgLibrary library) const;
    // Total size of the plain files in the folder.
    QCoro::Task<qint64> sizeBytes() const;
    // Number of stored save times.
    int entriesCount() const;
    // Deletes the files (stopping at the first failure), then the save times.
    QCoro::Task<> clearAll() const;
    // Deletes one playlist's file and its save time (a deleted playlist keeps no guide).
    QCoro::Task<> remove(QString playlistId) const;

    // Every character outside A-Z, a-z, 0-9, "_" and "-" becomes "_".
    static QString safeKey(const QString &id);
    QString fileFor(const QString &id) const;
    QString folder() const { return m_folder; }

private:
    QString m_folder;
};

} // namespace tesk
