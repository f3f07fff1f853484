/*
 * Keeps the watch history in memory on top of a persistent store. initialize() first moves old
 * entries from the preferences into the store, then reads the rows, brings their ids up to date
 * and emits `changed`. getEntry(), save() and applyRemoteEntries() wait for that load, while
 * entryFor() and exportPayload() read whatever memory holds at the time. New entries go into
 * m_entries and are announced before they are written to the store. The repository can be
 * destroyed during a wait, hence the QPointer checks before members are used again.
 */
#include "features/player/watch_history_repository.h"

#include "core/debug/debug_log.h"
#include "core/history/entry_ids.h"
#include "core/ui/application_exit.h"

#include <QPointer>
#include <QScopeGuard>

namespace tesk {

WatchHistoryRepository &WatchHistoryRepository::instance()
{
    // The pointer is never deleted, so the `made` captured by the quit callback stays valid.
    static WatchHistoryRepository *repository = [] {
        auto *made = new WatchHistoryRepository();
        // A film's page closed as the program ends writes its position first.
        ApplicationExit::addWorkBeforeQuit([made] { return made->savesInFlight() > 0; });
        return made;
    }();
    return *repository;
}

// A null store is replaced by a default one; null preferences make preferences() fall back to the
// shared instance.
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
    // The flag is set only at the end of load(), so calls arriving during the load still go
    // through m_initializing.
    if (m_initialized)
        co_return;
    std::function<QCoro::Task<>()> operation = [this]() { return load(); };
    co_await m_initializing.run(std::move(operation));
}

QCoro::Task<> WatchHistoryRepository::load()
{
    QPointer<WatchHistoryRepository> self(this);
    // Runs before loadAll() so that the entries it writes are among the rows read next.
    co_await migrateLegacyIfNeeded();
    if (!self)
        co_return;
    QList<WatchHistoryEntry> loaded = co_await m_store->loadAll();
    if (!self)
        co_return;
    m_entries.clear();
    // Earlier versions built the id of an untitled entry from its whole address,
    // credentials included; such rows move to the id this version builds. Rows come
    // newest first, so where two meet the newer one stays.
    QStringList renamedFrom;
    QList<WatchHistoryEntry> renamed;
    for (WatchHistoryEntry &entry : loaded) {
        const QString id = credentialFreeEntryId(entry.entryId);
        const bool moved = id != entry.entryId;
        // The old id is noted before the duplicate test, so replaceRows() also hears of a moved
        // row whose entry is dropped for a newer one.
        if (moved)
            renamedFrom << entry.entryId;
        if (m_entries.find(id))
            continue;
        entry.entryId = id;
        if (moved)
            renamed << entry;
        m_entries.insert(id, std::move(entry));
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
        // A text that does not parse is skipped and does not hold back the others.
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
    // A request made while a prune is running is dropped, not queued.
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
    co_await initialize();
    co_return entryFor(entryId);
}

std::optional<WatchHistoryEntry> WatchHistoryRepository::entryFor(const QString &entryId) const
{
    if (const WatchHistoryEntry *entry = m_entries.find(entryId))
        return *entry;
    return std::nullopt;
}

QCoro::Task<> WatchHistoryRepository::save(WatchHistoryEntry entry)
{
    QPointer<WatchHistoryRepository> self(this);
    // Counted before the first wait, so the quit callback in instance() sees the save from its
    // start. The guard lowers the count on every way out, exceptions included.
    ++m_savesInFlight;
    const auto done = qScopeGuard([self] {
        if (self)
            --self->m_savesInFlight;
    });
    // The load has to finish first: it clears m_entries and would wipe an entry inserted before
    // it.
    co_await initialize();
    if (!self)
        co_return;
    m_entries.insert(entry.entryId, entry);
    emit changed();
    co_await m_store->upsert(std::move(entry));
}

Json WatchHistoryRepository::exportPayload() const
{
    Json payload = Json::object();
    // The keys are for the reader of the payload; applyRemoteEntries() looks only at the values
    // and takes the id from there.
    for (const auto &[id, entry] : m_entries)
        payload[json::str(id)] = entry.toJson();
    return payload;
}

QCoro::Task<int> WatchHistoryRepository::applyRemoteEntries(Json payload)
{
    QPointer<WatchHistoryRepository> self(this);
    co_await initialize();
    if (!self || !payload.is_object())
        co_return 0;
    QList<WatchHistoryEntry> taken;
    for (const auto &value : payload) {
        auto remote = WatchHistoryEntry::fromJson(value);
        if (!remote)
            continue;
        remote->entryId = credentialFreeEntryId(remote->entryId); // from an older device
        const WatchHistoryEntry *local = m_entries.find(remote->entryId);
        // A remote entry replaces a local one only when it was resumed strictly later. With 1000
        // ms on both sides the local one stays, so applying the same payload again takes nothing.
        if (local && !(local->lastResumedAt < remote->lastResumedAt))
            continue;
        m_entries.insert(remote->entryId, *remote);
        taken.append(std::move(*remote));
    }
    if (taken.isEmpty())
        co_return 0;
    emit changed();
    // Read before the list is moved into the store call, which may leave it empty.
    const int count = int(taken.size());
    co_await m_store->upsertAll(std::move(taken));
    if (self)
        startPrune();
    co_return count;
}

} // namespace tesk
