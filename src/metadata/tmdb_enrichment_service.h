#pragma once

#include "metadata/cache/metadata_file_cache.h"
#include "catalog/tmdb_content_id.h"
#include "content/models/m3u_entry.h"
#include "metadata/metadata_answer.h"
#include "metadata/visual_metadata.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <optional>

namespace tesk {

class ClockTimer;

// Fetches the records of films and series in the background: from the disk cache first,
// then TMDB, then OMDb; keeps them in memory for the process and on disk for 30 days.
// A title for which every source answered that it knows nothing is marked not found
// until restart; a passing failure (no connection, a time-out, TLS, 429, 5xx) leaves no
// mark, but the title is not asked for again before a short wait that doubles with
// each failure in a row (a busy service is not asked on every focus move). Runs on the
// UI thread's event loop.
class TmdbEnrichmentService : public QObject {
    Q_OBJECT
public:
    // Starts one poster download into the poster store, not awaited.
    using PosterPrewarmer = std::function<void(const QString &address)>;

    explicit TmdbEnrichmentService(MetadataFileCache diskCache = MetadataFileCache(), QObject *parent = nullptr);
    static TmdbEnrichmentService &instance();

    static QString contentIdFor(const M3UEntry &entry) { return TmdbContentId::contentIdFor(entry); }
    static std::optional<qint64> extractTmdbId(const QString &id) { return TmdbContentId::extractTmdbId(id); }

    void enqueueFetch(const M3UEntry &entry, bool isMovie, bool immediate);
    void enqueueFetches(const QList<M3UEntry> &entries, bool isMovie, int count);
    QCoro::Task<> warmFromDiskEntries(QList<M3UEntry> entries, int count);
    std::optional<VisualMetadata> metadataFor(const QString &contentId) const;
    bool isPending(const QString &contentId) const;
    // Whether a lookup of `contentId` may still bring its record: asked (queued, waiting
    // for the debounce or running), not answered yet, a service key set and the switch
    // on. A view showing a spinner for the record stops it when this turns false.
    bool isLookupOpen(const QString &contentId) const;
    void clearQueue();
    void cancelPending();

    // With the enrichment switched off nothing is sent; memory and disk still serve.
    void setNetworkEnabled(bool enabled) { m_networkEnabled = enabled; }
    bool networkEnabled() const { return m_networkEnabled; }
    void setPosterPrewarmer(PosterPrewarmer prewarmer) { m_prewarmPoster = std::move(prewarmer); }
    // The running program's prewarmer: the poster goes into the views' poster store, so
    // the screens show it from disk.
    static void prewarmIntoPosterStore(const QString &address);
    // Forgets the memory records and not-found marks (the disk cache was cleared).
    void forgetRecords();

    const MetadataFileCache &diskCache() const { return m_disk; }
    int inFlightCount() const { return int(m_inFlight.size()); }
    int queuedCount() const { return int(m_queue.size()); }

    static constexpr int kBatchSize = 8;
    static constexpr qint64 kDebounceMs = 600;
    static constexpr qint64 kBatchPauseMs = 10;
    // The wait before a title that failed in passing is asked for again: the first,
    // doubled for every further failure in a row, up to the last.
    static constexpr qint64 kFirstRetryWaitMs = 5'000;
    static constexpr qint64 kLongestRetryWaitMs = 300'000;

    // Match rules of the best search result, public for their tests.
    static QString normalizeForMatch(const QString &text);
    static int titleMatchScore(const QString &normalizedQuery, const QString &candidate);
    static std::optional<Json> bestSearchResult(const std::optional<Json> &answer, const QString &title, bool isTv);

signals:
    void changed();
    // The record of one content id arrived (before changed()); an empty id after
    // forgetRecords, when every record went.
    void recordChanged(const QString &contentId);
    // A lookup of `contentId` ended, with a record or without one (nothing known, a
    // passing failure, the switch off, or dropped from the queue).
    void lookupEnded(QString contentId);

private:
    struct Request {
        M3UEntry entry;
        QString contentId;
        bool isMovie = true;
    };
    struct Found {
        std::optional<VisualMetadata> record;
        bool transient = false; // some source failed in passing: do not mark
    };

    // A title that failed in passing and waits before it is asked for again.
    struct RetryWait {
        qint64 untilMs = 0; // on the monotonic clock
        int failures = 0;
    };
    bool anyServiceUsable() const;
    bool isWaitingToRetry(const QString &contentId) const;
    void noteFailure(const QString &contentId);
    bool isSettled(const QString &contentId) const;
    void startDraining();
    void debounceFired();
    QCoro::Task<> drain();
    QCoro::Task<> fetchNowThenDrain(Request request);
    QCoro::Task<> fetchEntry(Request request);
    QCoro::Task<Found> fetchFromServices(Request request);
    QCoro::Task<Found> fetchFromTmdb(Request request);
    QCoro::Task<Found> fetchFromOmdb(Request request);
    void addRecord(const VisualMetadata &record);
    void endLookup(const QString &contentId);
    // A request left the queue or the debounce unanswered: its lookup ends unless it
    // still runs or waits elsewhere.
    void endDroppedLookup(const QString &contentId);

    MetadataFileCache m_disk;
    QHash<QString, VisualMetadata> m_records;
    QSet<QString> m_notFound;
    QSet<QString> m_inFlight;
    QHash<QString, RetryWait> m_retryWaits;
    std::deque<Request> m_queue;
    QSet<QString> m_queued;
    bool m_draining = false;
    ClockTimer *m_debounce = nullptr;
    std::optional<Request> m_pending;
    bool m_networkEnabled = true;
    PosterPrewarmer m_prewarmPoster;
};

} // namespace tesk
