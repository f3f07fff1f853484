#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"
#include "platform/containers/ordered_map.h"
#include "platform/preferences/preferences.h"
#include "playback/history/watch_history_entry.h"
#include "playback/history/watch_history_store.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tesk {

// The watch history of the whole process: every entry held in memory (so views read
// it without waiting), read once from the store, every change written through.
// Migrates the list an older version kept in the preference store. Shared by all
// local profiles. UI thread only.
class WatchHistoryRepository : public QObject {
    Q_OBJECT
public:
    // The string list an older version kept the history in; read once and removed.
    static constexpr const char *kLegacyKey = "tesk_watch_history_v1";

    // The shared instance, made on first use over the default store and preferences.
    static WatchHistoryRepository &instance();

    // `store` null: the default database; `preferences` null: the process-wide store.
    explicit WatchHistoryRepository(std::unique_ptr<WatchHistoryStore> store = nullptr,
                                    Preferences *preferences = nullptr, QObject *parent = nullptr);
    ~WatchHistoryRepository() override;

    // Loads the history once; later calls (and calls while it loads) wait for the
    // same load. The store is pruned afterwards in the background; memory is not.
    QCoro::Task<> initialize();
    bool isInitialized() const { return m_initialized; }

    // The entry of `entryId`, initialising first when needed.
    QCoro::Task<std::optional<WatchHistoryEntry>> getEntry(QString entryId);
    // The entry of `entryId` from memory; none before initialisation.
    std::optional<WatchHistoryEntry> entryFor(const QString &entryId) const;

    // Puts the entry in memory (replacing the one of its id), notifies, then writes
    // it through; completes when the write is done.
    QCoro::Task<> save(WatchHistoryEntry entry);
    // Saves started and not yet written (the program's end waits for them).
    int savesInFlight() const { return m_savesInFlight; }

    // {entryId: entry JSON, ...} in memory order: the payload of the sync scope.
    Json exportPayload() const;
    // The same payload built on a worker thread: the job that builds it from the
    // entries as they stand now (tens of thousands of entries take far longer to
    // encode than the UI thread may be held).
    std::function<Json()> exportPayloadBuilder() const;
    // The same once memory holds every row: after a load that could not read the table,
    // it is read first (an upload or a copy kept aside must not miss its rows).
    QCoro::Task<std::function<Json()>> exportPayloadBuilderAfterCatchUp();
    // Takes each remote entry that is new here or strictly newer (lastResumedAt) than
    // the local one; values that are not objects or unreadable are skipped. Returns
    // how many were taken. The payload is read and compared on a worker thread; the
    // entries taken go into memory in slices of `kMergeSlice`, the event loop running
    // between them.
    QCoro::Task<int> applyRemoteEntries(Json payload);
    // Forgets every entry: memory at once (notifying), then every row of the table, read
    // or not (when that write fails, the next write replaces every row). Another cloud
    // account's history is about to come in; the cloud sync kept this one aside.
    QCoro::Task<> removeAll();
    static constexpr int kMergeSlice = 2000;

    using Entries = OrderedMap<QString, WatchHistoryEntry>;
    const Entries &entries() const { return *m_entries; }
    WatchHistoryStore &store() { return *m_store; }

    // The task of the prune started by the last load or merge (tests wait on it).
    QCoro::Task<> waitForPrune();

signals:
    // After the first load, after each save and after a merge that took an entry.
    void changed();

private:
    QCoro::Task<> load();
    // After a load that could not read the table (a full disk): reads it again, once
    // for all callers meanwhile, and takes its rows into memory (readStoreAgain). Every
    // operation that reads or replaces entries calls it first; nothing when read.
    QCoro::Task<> catchUpWithStore();
    // Takes the rows whose ids memory does not hold, and those newer than an entry
    // merged meanwhile, before the entries saved and merged since; writes those merged.
    QCoro::Task<> readStoreAgain();
    // Writes `entries` with those whose write failed before; remembers them all when
    // this write fails too, so that the next one tries them again.
    QCoro::Task<bool> writeThrough(QList<WatchHistoryEntry> entries);
    QCoro::Task<> migrateLegacyIfNeeded();
    void startPrune();
    QCoro::Task<> prune();
    Preferences &preferences() const;
    // The entries for a change: copied first while a worker job still reads them.
    Entries &writableEntries();

    std::unique_ptr<WatchHistoryStore> m_store;
    Preferences *m_preferences;
    bool m_initialized = false;
    SingleFlight<> m_initializing;
    SingleFlight<> m_pruning;
    // Shared with the worker jobs that read it (an upload's payload, a merge's
    // comparison), never changed while they hold it.
    std::shared_ptr<Entries> m_entries = std::make_shared<Entries>();
    int m_savesInFlight = 0;
    // The table could not be read at the load: it is read again by the next operation.
    bool m_storeUnread = false;
    SingleFlight<> m_catchingUp;
    // Ids merged while the table was unread: neither compared with their rows nor
    // written yet.
    QSet<QString> m_mergedWhileUnread;
    // A clear could not reach the table: the next write replaces every row.
    bool m_clearPending = false;
    // Ids of entries in memory whose write to the table failed (tried with the next).
    QSet<QString> m_unwritten;
    // While merges run: the ids saved meanwhile, whose comparison is made again.
    int m_mergesRunning = 0;
    QSet<QString> m_savedDuringMerge;
};

} // namespace tesk
