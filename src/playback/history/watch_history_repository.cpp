#include "playback/history/watch_history_repository.h"

#include "platform/debug/debug_log.h"
#include "content/history/entry_ids.h"
#include "platform/memory/release_in_worker.h"
#include "shell/ui/application_exit.h"

#include <QPointer>
#include <QScopeGuard>

namespace tesk {

WatchHistoryRepository &WatchHistoryRepository::instance()
{
    static WatchHistoryRepository *repository = [] {
        auto *made = new WatchHistoryRepository();
        // A film's page closed as the program ends writes its position first.
        ApplicationExit::addWorkBeforeQuit([made] { return made->savesInFlight() > 0; });
        return made;
    }();
    return *repository;
}

WatchHistoryRepository::WatchHistoryRepository(std::unique_ptr<WatchHistoryStore> store, Preferences *preferences,
                                               QObject *parent)
    : QObject(parent)
    , m_store(store ? std::move(store) : std::make_unique<WatchHistoryStore>())
    , m_preferences(preferences)
{
}

WatchHistoryRepository::~WatchHistoryRepository() = default;

Preferences &WatchHistoryRepository::preferences() const
{
    return m_preferences ? *m_preferences : Preferences::instance();
}

QCoro::Task<> WatchHistoryRepository::initialize()
{
    if (m_initialized)
        co_return;
    std::function<QCoro::Task<>()> operation = [this]() { return load(); };
    co_await m_initializing.run(std::move(operation));
}

QCoro::Task<> WatchHistoryRepository::load()
{
    QPointer<WatchHistoryRepository> self(this);
    co_await migrateLegacyIfNeeded();
    if (!self)
        co_return;
    std::optional<QList<WatchHistoryEntry>> read = co_await m_store->readAll();
    if (!self)
        co_return;
    // A table that could not be read (a full disk) is not an empty history: it is read
    // again at the next save.
    m_storeUnread = !read;
    QList<WatchHistoryEntry> loaded = read ? std::move(*read) : QList<WatchHistoryEntry>();
    m_entries = std::make_shared<Entries>();
    Entries &entries = *m_entries;
    // Earlier versions built the id of an untitled entry from its whole address,
    // credentials included; such rows move to the id this version builds. Rows come
    // newest first, so where two meet the newer one stays.
    QStringList renamedFrom;
    QList<WatchHistoryEntry> renamed;
    for (WatchHistoryEntry &entry : loaded) {
        const QString id = credentialFreeEntryId(entry.entryId);
        const bool moved = id != entry.entryId;
        if (moved)
            renamedFrom << entry.entryId;
        if (entries.find(id))
            continue;
        entry.entryId = id;
        if (moved)
            renamed << entry;
        entries.insert(id, std::move(entry));
    }
    if (!renamedFrom.isEmpty()) {
        const bool written = co_await m_store->replaceRows(renamedFrom, renamed);
        if (!self)
            co_return;
        if (!written)
            DebugLog::line(QStringLiteral("[WatchHistory]"), QStringLiteral("ids not migrated; tried again next start"));
    }
    m_initialized = true;
    emit changed();
    startPrune();
}

QCoro::Task<> WatchHistoryRepository::migrateLegacyIfNeeded()
{
    const QString key = QString::fromLatin1(kLegacyKey);
    const auto legacy = preferences().getStringList(key);
    if (!legacy || legacy->isEmpty())
        co_return;
    QList<WatchHistoryEntry> entries;
    for (const QString &text : *legacy) {
        const auto parsed = json::parse(text.toUtf8());
        if (!parsed)
            continue;
        if (auto entry = WatchHistoryEntry::fromJson(*parsed))
            entries.append(std::move(*entry));
    }
    QPointer<WatchHistoryRepository> self(this);
    // The list is removed only once its entries are safely in the table; a failed
    // write leaves it for the next start. (Awaited into a name: GCC 12 miscompiles a
    // co_await inside a condition.)
    if (!entries.isEmpty()) {
        const bool written = co_await m_store->upsertAll(entries);
        if (!written)
            co_return;
    }
    if (self)
        preferences().remove(key);
}

void WatchHistoryRepository::startPrune()
{
    if (m_pruning.isRunning())
        return;
    detach(m_pruning.run([this]() { return prune(); }), "watch history prune");
}

QCoro::Task<> WatchHistoryRepository::prune()
{
    co_await m_store->pruneToLimit();
}

QCoro::Task<> WatchHistoryRepository::waitForPrune()
{
    co_await m_pruning.wait();
}

QCoro::Task<std::optional<WatchHistoryEntry>> WatchHistoryRepository::getEntry(QString entryId)
{
    QPointer<WatchHistoryRepository> self(this);
    co_await initialize();
    if (!self)
        co_return std::nullopt;
    co_await catchUpWithStore();
    if (!self)
        co_return std::nullopt;
    co_return entryFor(entryId);
}

std::optional<WatchHistoryEntry> WatchHistoryRepository::entryFor(const QString &entryId) const
{
    if (const WatchHistoryEntry *entry = m_entries->find(entryId))
        return *entry;
    return std::nullopt;
}

QCoro::Task<> WatchHistoryRepository::save(WatchHistoryEntry entry)
{
    QPointer<WatchHistoryRepository> self(this);
    ++m_savesInFlight;
    const auto done = qScopeGuard([self] {
        if (self)
            --self->m_savesInFlight;
    });
    co_await initialize();
    if (!self)
        co_return;
    if (m_mergesRunning > 0)
        m_savedDuringMerge.insert(entry.entryId);
    // The user's own save outranks any row of its id, whatever the times say.
    m_mergedWhileUnread.remove(entry.entryId);
    const QString id = entry.entryId;
    writableEntries().insert(id, std::move(entry));
    emit changed();
    co_await catchUpWithStore();
    if (!self)
        co_return;
    // Written as memory holds it now: a clear meanwhile took it out.
    QList<WatchHistoryEntry> saved;
    if (const WatchHistoryEntry *kept = m_entries->find(id))
        saved << *kept;
    auto writing = writeThrough(std::move(saved));
    co_await std::move(writing);
}

QCoro::Task<> WatchHistoryRepository::catchUpWithStore()
{
    if (!m_storeUnread)
        co_return;
    std::function<QCoro::Task<>()> operation = [this]() { return readStoreAgain(); };
    co_await m_catchingUp.run(std::move(operation));
}

QCoro::Task<> WatchHistoryRepository::readStoreAgain()
{
    QPointer<WatchHistoryRepository> self(this);
    std::optional<QList<WatchHistoryEntry>> read = co_await m_store->readAll();
    if (!self || !read || !m_storeUnread)
        co_return;
    m_storeUnread = false;
    // The rows come newest first. Memory holds only what this run saved or merged since
    // the load: a save outranks its row; a merged entry only a row strictly older than
    // it, as it would have had the row been in memory at the merge.
    auto caughtUp = std::make_shared<Entries>();
    caughtUp->reserve(read->size() + m_entries->size());
    for (WatchHistoryEntry &row : *read) {
        const QString id = credentialFreeEntryId(row.entryId);
        row.entryId = id;
        if (caughtUp->contains(id))
            continue;
        if (const WatchHistoryEntry *here = m_entries->find(id)) {
            const bool rowIsNewer = m_mergedWhileUnread.contains(id) && !(row.lastResumedAt < here->lastResumedAt);
            if (!rowIsNewer)
                continue;
        }
        caughtUp->insert(id, std::move(row));
    }
    QList<WatchHistoryEntry> merged; // written now that they were compared with the rows
    for (const auto &[id, entry] : *m_entries) {
        if (caughtUp->contains(id))
            continue;
        caughtUp->insert(id, entry);
        if (m_mergedWhileUnread.contains(id))
            merged << entry;
    }
    m_mergedWhileUnread.clear();
    releaseInWorker(std::exchange(m_entries, std::move(caughtUp)));
    emit changed();
    if (!merged.isEmpty()) {
        auto writing = writeThrough(std::move(merged));
        co_await std::move(writing);
    }
}

QCoro::Task<bool> WatchHistoryRepository::writeThrough(QList<WatchHistoryEntry> entries)
{
    QPointer<WatchHistoryRepository> self(this);
    if (m_clearPending) {
        // The table still holds what was cleared: it is given what memory holds, all of
        // it, in place of every row.
        QList<WatchHistoryEntry> all;
        all.reserve(m_entries->size());
        for (const auto &[id, entry] : *m_entries)
            all << entry;
        const bool replaced = co_await m_store->replaceAll(std::move(all));
        if (self && replaced) {
            m_clearPending = false;
            m_unwritten.clear();
        }
        co_return replaced;
    }
    QSet<QString> retried = std::exchange(m_unwritten, {});
    for (const WatchHistoryEntry &entry : entries)
        retried.remove(entry.entryId);
    for (const QString &id : std::as_const(retried))
        if (const WatchHistoryEntry *kept = m_entries->find(id))
            entries.append(*kept);
    QStringList ids;
    for (const WatchHistoryEntry &entry : entries)
        ids << entry.entryId;
    const bool written = co_await m_store->upsertAll(std::move(entries));
    if (self && !written) {
        for (const QString &id : std::as_const(ids))
            m_unwritten.insert(id);
        DebugLog::line(QStringLiteral("[WatchHistory]"),
                       QStringLiteral("%1 entries not written; tried again with the next save").arg(ids.size()));
    }
    co_return written;
}

namespace {

Json payloadOf(const WatchHistoryRepository::Entries &entries)
{
    Json payload = Json::object();
    // The ids are unique keys of the history: no member needs looking up.
    for (const auto &[id, entry] : entries)
        json::appendNewMember(payload, json::str(id), entry.toJson());
    return payload;
}

} // namespace

WatchHistoryRepository::Entries &WatchHistoryRepository::writableEntries()
{
    if (m_entries.use_count() > 1)
        m_entries = std::make_shared<Entries>(*m_entries);
    return *m_entries;
}

Json WatchHistoryRepository::exportPayload() const
{
    return payloadOf(*m_entries);
}

std::function<Json()> WatchHistoryRepository::exportPayloadBuilder() const
{
    return [entries = std::shared_ptr<const Entries>(m_entries)]() mutable {
        Json payload = payloadOf(*entries);
        entries.reset(); // let go at once: a save meanwhile need not copy them
        return payload;
    };
}

QCoro::Task<std::function<Json()>> WatchHistoryRepository::exportPayloadBuilderAfterCatchUp()
{
    QPointer<WatchHistoryRepository> self(this);
    const std::function<Json()> nothing = [] { return Json::object(); };
    co_await initialize();
    if (!self)
        co_return nothing;
    co_await catchUpWithStore();
    if (!self)
        co_return nothing;
    co_return exportPayloadBuilder();
}

QCoro::Task<> WatchHistoryRepository::removeAll()
{
    QPointer<WatchHistoryRepository> self(this);
    co_await initialize();
    if (!self)
        co_return;
    releaseInWorker(std::exchange(m_entries, std::make_shared<Entries>()));
    // Every row goes, read or not: none may come back with a later catch-up or write.
    m_storeUnread = false;
    m_mergedWhileUnread.clear();
    m_unwritten.clear();
    emit changed();
    const bool removed = co_await m_store->replaceAll({});
    if (!self)
        co_return;
    if (!removed) {
        m_clearPending = true;
        DebugLog::line(QStringLiteral("[WatchHistory]"), QStringLiteral("rows not removed; removed with the next write"));
    }
}

QCoro::Task<int> WatchHistoryRepository::applyRemoteEntries(Json payload)
{
    QPointer<WatchHistoryRepository> self(this);
    co_await initialize();
    if (!self || !payload.is_object())
        co_return 0;
    // Remote entries are compared with every row, not only with those memory holds.
    co_await catchUpWithStore();
    if (!self)
        co_return 0;
    const bool comparedWithoutRows = m_storeUnread;
    ++m_mergesRunning;
    const auto done = qScopeGuard([self] {
        if (self && --self->m_mergesRunning == 0)
            self->m_savedDuringMerge.clear();
    });
    // Reading the entries, comparing their times (local times ask the system's time
    // zone) and freeing the payload all happen on a worker thread.
    auto newerOnes = [payload = std::move(payload), local = std::shared_ptr<const Entries>(m_entries)]() mutable {
        QHash<QString, QDateTime> latest; // of the entries taken so far
        std::vector<WatchHistoryEntry> taken;
        for (const auto &value : payload) {
            auto remote = WatchHistoryEntry::fromJson(value);
            if (!remote)
                continue;
            remote->entryId = credentialFreeEntryId(remote->entryId); // from an older device
            const auto earlier = latest.constFind(remote->entryId);
            const WatchHistoryEntry *here = local->find(remote->entryId);
            const QDateTime *localTime = earlier != latest.constEnd() ? &*earlier : here ? &here->lastResumedAt : nullptr;
            if (localTime && !(*localTime < remote->lastResumedAt))
                continue;
            latest.insert(remote->entryId, remote->lastResumedAt);
            taken.push_back(std::move(*remote));
        }
        payload = Json();
        local.reset(); // before the caller resumes: its next change need not copy them
        return taken;
    };
    std::vector<WatchHistoryEntry> newer = co_await runInWorker(std::move(newerOnes));
    if (!self)
        co_return 0;
    QList<WatchHistoryEntry> taken;
    taken.reserve(qsizetype(newer.size()));
    // Grown once, not by doubling (each doubling moves every entry at once).
    writableEntries().reserve(m_entries->size() + qsizetype(newer.size()));
    int inSlice = 0;
    int inMemory = 0;
    for (WatchHistoryEntry &entry : newer) {
        // An entry saved during the merge is compared again, and every entry once the
        // rows the comparison could not see came into memory.
        const bool compareAgain =
                m_savedDuringMerge.contains(entry.entryId) || (comparedWithoutRows && !m_storeUnread);
        const WatchHistoryEntry *local = compareAgain ? m_entries->find(entry.entryId) : nullptr;
        if (!local || local->lastResumedAt < entry.lastResumedAt) {
            writableEntries().insert(entry.entryId, entry);
            ++inMemory;
            if (m_storeUnread) {
                // Its row is unknown yet: written once compared with it.
                m_mergedWhileUnread.insert(entry.entryId);
                m_unwritten.remove(entry.entryId);
            } else {
                taken.append(std::move(entry));
            }
        }
        if (++inSlice == kMergeSlice) {
            inSlice = 0;
            co_await yieldToEventLoop();
            if (!self)
                co_return 0;
        }
    }
    if (inMemory == 0)
        co_return 0;
    emit changed();
    if (!taken.isEmpty()) {
        auto writing = writeThrough(std::move(taken));
        co_await std::move(writing);
        if (self)
            startPrune();
    }
    co_return inMemory;
}

} // namespace tesk
