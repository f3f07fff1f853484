#pragma once

// What a source load gives the playlist index: the adapters download, the playlist
// loader alone hands the body over. The index belongs to the playlist subsystem, which
// links above the content sources, so what crosses between them is plain values.

#include "content/models/m3u_entry.h"
#include "content/sources/content_source_load_result.h"
#include "content/sources/downloaded_body.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tesk {

// What the playlist index holds at one moment.
struct PlaylistIndexSnapshot {
    bool ready = false;              // the index finished its last load
    std::optional<QString> errorMsg; // text of the last failed load
    qint64 loadedCount = 0;          // entries of the current manifest (0 while loading)
    std::optional<qint64> manifestTotal; // none while the index has no manifest
    QHash<ContentSection, qint64> sectionCounts; // entries per section of the manifest
    QString activeSourceId; // the source the loader made active (empty while none)
    // Raised by every playlist switch and cache clear: a load that started before a
    // raise belongs to an index that is gone.
    quint64 switchCount = 0;

    // Nothing indexed: a manifest without entries, or no manifest and nothing counted.
    bool isEmpty() const { return manifestTotal ? *manifestTotal == 0 : loadedCount == 0; }
    // Some section of the manifest holds an entry.
    bool hasSectionEntries() const
    {
        for (ContentSection section : kAllContentSections)
            if (sectionCounts.value(section) > 0)
                return true;
        return false;
    }
};

// A load that a newer one replaced (another body, or the index was reset): it
// changed nothing the caller may report as its own.
class IndexSupersededError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A body an M3U load downloaded, waiting for the playlist loader to hand it to the
// index. The load's result is not final until then: what it reports comes from
// resultOfIndexing (M3uContentSourceAdapter) over what the index holds afterwards.
struct IndexHandOff {
    DownloadedBody body;
    // The address the body came from, for log lines (masked there).
    QString url;
    // A new list: the active content library is dropped before the index takes it, so
    // two large catalogues are never held at once. A list of the cached hash, indexed
    // again only because the index lost it, keeps the library.
    bool releaseLibraryFirst = true;
    // What the load reports once the index holds the body's entries.
    ContentSourceLoadResult indexed;
    // Started once the index holds them (account and guide detection); never awaited.
    std::function<void()> afterIndexed;
    // Held until the body was handed over or dropped: the export of a panel counts as
    // loading meanwhile.
    std::shared_ptr<const void> inFlight;
};

// A load an adapter leaves to follow its result (a panel's export, after its fast
// path): the loader runs it and hands its body over while `sourceId` is still the
// source the index serves.
struct BackgroundIndexLoad {
    QString sourceId;
    std::function<QCoro::Task<ContentSourceLoadResult>()> load;
    // Told how it ended, once its body was handed over or dropped.
    std::function<void(const ContentSourceLoadResult &)> ended;
};

} // namespace tesk
