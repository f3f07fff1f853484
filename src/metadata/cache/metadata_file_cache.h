#pragma once

#include "metadata/visual_metadata.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// The metadata records on disk: one JSON file per content id in "tesk_tmdb_cache" of the
// application cache folder, named by the content id's safe name. A record is used while
// the whole days since its `fetchedAt` are at most 30; an older one, or one whose
// `fetchedAt` is ahead of now, is deleted when read.
// File work runs in a worker; errors are silent (a failed read is a miss, a failed write
// is dropped). Never throws.
class MetadataFileCache {
public:
    // `folder` empty: the application cache folder + "/tesk_tmdb_cache".
    explicit MetadataFileCache(QString folder = {});

    QString folder() const { return m_folder; }
    // Every character outside [a-z0-9_] as "_", cut to 100 characters.
    static QString safeName(const QString &contentId);
    static constexpr int kMaxAgeDays = 30;

    // The stored record of `contentId`; none when absent, stale (or fetched ahead of
    // now), malformed, or stored
    // for another id (ids longer than 100 characters may share a file).
    QCoro::Task<std::optional<VisualMetadata>> read(QString contentId) const;
    // False when the file could not be written (a record stored before stays as it was).
    QCoro::Task<bool> write(VisualMetadata record) const;

    QCoro::Task<int> count() const;
    QCoro::Task<qint64> sizeBytes() const;
    QCoro::Task<> clear() const;

private:
    QString m_folder;
};

} // namespace tesk
