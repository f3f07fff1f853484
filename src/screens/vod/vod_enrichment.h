#pragma once

#include "content/models/m3u_entry.h"
#include "metadata/visual_metadata.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tesk {

// What the films and series screens ask of the metadata enrichment: clear its queue
// for a new list, warm and queue the titles on screen, ask for the focused one at
// once, read records, and tell whether a lookup of a title is still open. The program
// uses the process-wide TmdbEnrichmentService (service()); tests plug a recorder.
class VodEnrichment : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void clearQueue() = 0;
    // Starts reading the first `count` titles' records from the disk cache; not awaited.
    virtual void warmFromDiskEntries(const QList<M3UEntry> &entries, int count) = 0;
    virtual void enqueueFetches(const QList<M3UEntry> &entries, bool isMovie, int count) = 0;
    virtual void enqueueFetch(const M3UEntry &entry, bool isMovie, bool immediate) = 0;
    virtual void cancelPending() = 0;
    virtual std::optional<VisualMetadata> metadataFor(const QString &contentId) const = 0;
    // A lookup of the title is queued or running: its card may show a spinner. False
    // once it ended in any way (a record, not found, a passing failure) and while
    // nothing asks (no key, enrichment off).
    virtual bool isLookupOpen(const QString &contentId) const = 0;

    static QString contentIdFor(const M3UEntry &entry);
    // The process-wide enrichment; it notifies with changed() when a record arrives.
    static VodEnrichment &service();

signals:
    void changed();
};

} // namespace tesk
