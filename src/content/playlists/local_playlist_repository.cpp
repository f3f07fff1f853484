/*
 * Stores the playlist sources as JSON text in the secure store and changes them as load, change
 * and write in one step. The public methods start a queued helper, which takes the shared mutex
 * and holds its guard until the coroutine ends. Under that guard loadLocked, updateLocked and
 * writeLocked do the storage work without locking themselves. The list rules sit in static
 * functions without storage, which the delete, default and enable operations pass to the queue as
 * callbacks.
 */
#include "content/playlists/local_playlist_repository.h"

#include "platform/debug/debug_log.h"
#include "platform/async/async_mutex.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/secure_store.h"

#include <algorithm>

namespace tesk {

namespace {

const QString kPlaylistsTag = QStringLiteral("[Playlists]");

// The one queue of every repository instance.
AsyncMutex &storeQueue()
{
    // Built at the first call, so its use does not depend on the order in which static objects of
    // different files are initialised.
    static AsyncMutex mutex;
    return mutex;
}

struct LoadOutcome {
    PlaylistSourceList sources;
    // False when the secure store could not be read and nothing else held the list:
    // an empty list then means "unknown", and writing over it would lose the real one.
    bool readable = true;
};

// Preferences keep a plain copy only from earlier versions; it goes once the secure
// store holds the list.
void dropPlainCopy(const QString &key)
{
    Preferences &preferences = Preferences::instance();
    if (preferences.contains(key) && !preferences.remove(key))
        DebugLog::line(kPlaylistsTag, QStringLiteral("could not remove the plain copy ") + key);
}

// Does not take the queue itself: its callers already hold the guard and keep it across this
// await.
QCoro::Task<bool> writeLocked(PlaylistSourceList sources)
{
    const SecureStoreResult written =
        co_await SecureStore::instance().write(LocalPlaylistRepository::secureKey(), LocalPlaylistRepository::encode(sources));
    if (!written.ok()) {
        DebugLog::line(kPlaylistsTag, QStringLiteral("sources not stored: ") + written.error);
        co_return false;
    }
    // loadLocked goes on to the backup copy when the secure list is empty. A backup left behind
    // here would bring the old entries back after an empty list was saved.
    dropPlainCopy(LocalPlaylistRepository::backupPreferenceKey());
    co_return true;
}

// Tries the secure list, then the backup copy, then the legacy list. An empty or undecodable list
// in the first two places does not end the search. The caller must hold the queue, because this
// may write to the secure store and remove preference keys.
QCoro::Task<LoadOutcome> loadLocked()
{
    const SecureStoreResult stored = co_await SecureStore::instance().read(LocalPlaylistRepository::secureKey());
    if (stored.ok()) {
        if (auto sources = LocalPlaylistRepository::decode(stored.value); sources && !sources->isEmpty()) {
            // The secure list is the one in use; plain copies beside it are stale.
            dropPlainCopy(LocalPlaylistRepository::backupPreferenceKey());
            dropPlainCopy(LocalPlaylistRepository::legacyPreferenceKey());
            co_return LoadOutcome{std::move(*sources), true};
        }
    }
    // A secure store that could not be read may still hold the real list: an old plain
    // copy is then shown, but not written over it.
    const bool secureReadable = stored.ok() || stored.status == SecureStoreResult::Status::NotFound;

    Preferences &preferences = Preferences::instance();
    if (const auto backup = preferences.getString(LocalPlaylistRepository::backupPreferenceKey())) {
        if (auto sources = LocalPlaylistRepository::decode(*backup); sources && !sources->isEmpty()) {
            // The entries are returned for display, while the false flag makes updateLocked refuse
            // to build a change on them.
            if (!secureReadable)
                co_return LoadOutcome{std::move(*sources), false};
            // The stored text is moved as it is. When the write fails, the backup key stays, so
            // the next load finds it and tries the move again.
            const SecureStoreResult moved = co_await SecureStore::instance().write(LocalPlaylistRepository::secureKey(), *backup);
            if (moved.ok())
                dropPlainCopy(LocalPlaylistRepository::backupPreferenceKey());
            else
                DebugLog::line(kPlaylistsTag, QStringLiteral("plain copy not moved to the secure store: ") + moved.error);
            co_return LoadOutcome{std::move(*sources), true};
        }
    }

    const auto legacy = preferences.getString(LocalPlaylistRepository::legacyPreferenceKey());
    // With nothing stored anywhere, the secure store's answer decides what the empty list means:
    // after NotFound it is a real empty list that an update may start from, after another error it
    // is unknown.
    if (!legacy)
        co_return LoadOutcome{{}, secureReadable};
    auto sources = LocalPlaylistRepository::decode(*legacy);
    if (!sources)
        co_return LoadOutcome{{}, secureReadable};
    if (!secureReadable)
        co_return LoadOutcome{std::move(*sources), false};
    // Passed as a copy because the list is still returned below. writeLocked removes just the
    // backup key, so the legacy key is dropped here, and only once the write succeeded.
    const bool migrated = co_await writeLocked(*sources);
    if (migrated)
        dropPlainCopy(LocalPlaylistRepository::legacyPreferenceKey());
    // Readable even if the move failed: the secure store did answer, so no unknown list can be
    // overwritten, and the legacy copy is still there for the next load.
    co_return LoadOutcome{std::move(*sources), true};
}

// Needs the guard held across both the load and the write; otherwise another operation could store
// a list in between and this write would undo it. `change` is not called when the load was
// unreadable.
QCoro::Task<bool> updateLocked(std::function<PlaylistSourceList(PlaylistSourceList)> change)
{
    LoadOutcome loaded = co_await loadLocked();
    if (!loaded.readable) {
        DebugLog::line(kPlaylistsTag, QStringLiteral("sources unreadable; change not applied"));
        co_return false;
    }
    co_return co_await writeLocked(change(std::move(loaded.sources)));
}

// A load takes the same queue as the writers, since it may move a plain copy into the secure
// store. The readable flag is dropped here, so callers cannot tell an unknown list from an empty
// one.
QCoro::Task<PlaylistSourceList> queuedLoad()
{
    AsyncMutex::Guard guard = co_await storeQueue().lock();
    LoadOutcome loaded = co_await loadLocked();
    co_return std::move(loaded.sources);
}

// The list is taken by value, so the coroutine frame owns it while the task waits for its turn,
// whatever the caller does with its own.
QCoro::Task<bool> queuedSave(PlaylistSourceList sources)
{
    AsyncMutex::Guard guard = co_await storeQueue().lock();
    co_return co_await writeLocked(std::move(sources));
}

QCoro::Task<bool> queuedUpdate(std::function<PlaylistSourceList(PlaylistSourceList)> change)
{
    AsyncMutex::Guard guard = co_await storeQueue().lock();
    co_return co_await updateLocked(std::move(change));
}

// Makes entry `index` the only default.
void promote(PlaylistSourceList &sources, qsizetype index)
{
    // copyWith renews updatedAt, so every entry gets a new revision, including those whose flag
    // was already false. `index` must be a valid position in the list.
    for (PlaylistSource &source : sources)
        source = source.copyWith({.isDefault = false});
    sources[index] = sources[index].copyWith({.isDefault = true});
}

} // namespace

QCoro::Task<PlaylistSourceList> LocalPlaylistRepository::load() const
{
    return queuedLoad();
}

QCoro::Task<bool> LocalPlaylistRepository::save(PlaylistSourceList sources) const
{
    return queuedSave(std::move(sources));
}

QCoro::Task<bool> LocalPlaylistRepository::update(std::function<PlaylistSourceList(PlaylistSourceList)> change) const
{
    return queuedUpdate(std::move(change));
}

QCoro::Task<bool> LocalPlaylistRepository::holds(QString id, QDateTime revision) const
{
    const PlaylistSourceList stored = co_await queuedLoad();
    // Revisions are compared in milliseconds because that is the form in which toJson stores them;
    // the time zone of `revision` plays no part.
    co_return std::any_of(stored.cbegin(), stored.cend(), [&id, &revision](const PlaylistSource &source) {
        return source.id == id
               && (!revision.isValid() || source.updatedAt.toMSecsSinceEpoch() == revision.toMSecsSinceEpoch());
    });
}

QCoro::Task<bool> LocalPlaylistRepository::deletePlaylist(QString id) const
{
    // The id is captured by value, since the callback runs after the wait for the queue, when this
    // call has long returned.
    return queuedUpdate([id](PlaylistSourceList sources) { return afterDelete(std::move(sources), id); });
}

QCoro::Task<bool> LocalPlaylistRepository::setDefault(QString id) const
{
    return queuedUpdate([id](PlaylistSourceList sources) { return afterSetDefault(std::move(sources), id); });
}

QCoro::Task<bool> LocalPlaylistRepository::setEnabled(QString id, bool enabled) const
{
    return queuedUpdate(
        [id, enabled](PlaylistSourceList sources) { return afterSetEnabled(std::move(sources), id, enabled); });
}

// Entries that stay are moved over with their updatedAt unchanged; only one that is promoted to
// default gets a new one.
PlaylistSourceList LocalPlaylistRepository::afterDelete(PlaylistSourceList sources, const QString &id)
{
    bool removedDefault = false;
    PlaylistSourceList kept;
    kept.reserve(sources.size());
    for (PlaylistSource &source : sources) {
        if (source.id == id)
            removedDefault = removedDefault || source.isDefault;
        else
            kept.append(std::move(source));
    }
    if (removedDefault) {
        // The first enabled entry is taken, protected or not. Deleting default A from A, B
        // (disabled), C (enabled) makes C the default; with C disabled too, no entry is promoted.
        for (PlaylistSource &source : kept) {
            if (source.enabled) {
                source = source.copyWith({.isDefault = true});
                break;
            }
        }
    }
    return kept;
}

PlaylistSourceList LocalPlaylistRepository::afterSetDefault(PlaylistSourceList sources, const QString &id)
{
    // An id that no entry has clears the flag on all of them.
    for (PlaylistSource &source : sources)
        source = source.copyWith({.isDefault = source.id == id});
    return sources;
}

PlaylistSourceList LocalPlaylistRepository::afterSetEnabled(PlaylistSourceList sources, const QString &id, bool enabled)
{
    const PlaylistSourceList old = sources;
    for (PlaylistSource &source : sources)
        if (source.id == id)
            source = source.copyWith({.enabled = enabled});

    // Captures `sources` by reference, so each search below sees the list with the new enabled
    // state already applied.
    const auto firstIndex = [&](auto predicate) -> qsizetype {
        for (qsizetype i = 0; i < sources.size(); ++i)
            if (predicate(sources[i]))
                return i;
        return -1;
    };

    // Switching an entry on makes it the default only if no enabled, unprotected default exists.
    // With a protected default P, enabling the unprotected X moves the default to X; a protected X
    // would leave it with P.
    if (enabled) {
        const bool usableDefault =
            firstIndex([](const PlaylistSource &s) { return s.isDefault && s.enabled && !s.isProtected; }) >= 0;
        const qsizetype target = firstIndex([&](const PlaylistSource &s) { return s.id == id; });
        if (target >= 0 && !sources[target].isProtected && !usableDefault)
            promote(sources, target);
        return sources;
    }

    bool wasDefault = false;
    for (const PlaylistSource &source : old)
        if (source.id == id && source.isDefault)
            wasDefault = true;
    const bool enabledDefault = firstIndex([](const PlaylistSource &s) { return s.isDefault && s.enabled; }) >= 0;
    // Switching the default off passes the flag on, unless another enabled default remains. With
    // default A switched off, B protected and C unprotected, both enabled, C takes over. If
    // nothing is enabled, the flag stays on the disabled entry.
    if (wasDefault && !enabledDefault) {
        const qsizetype next = nextUsableIndex(sources);
        if (next >= 0)
            promote(sources, next);
    }
    return sources;
}

// The text "[]" decodes to an empty list, not to nullopt, which is why loadLocked tests for both.
std::optional<PlaylistSourceList> LocalPlaylistRepository::decode(const QString &text)
{
    const std::optional<Json> parsed = json::parse(text.toUtf8());
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    PlaylistSourceList sources;
    sources.reserve(qsizetype(parsed->size()));
    for (const Json &element : *parsed) {
        std::optional<PlaylistSource> source = PlaylistSource::fromJson(element);
        if (!source)
            return std::nullopt;
        sources.append(std::move(*source));
    }
    return sources;
}

QString LocalPlaylistRepository::encode(const PlaylistSourceList &sources)
{
    Json array = Json::array();
    for (const PlaylistSource &source : sources)
        array.push_back(source.toJson());
    return QString::fromUtf8(json::dump(array));
}

} // namespace tesk
