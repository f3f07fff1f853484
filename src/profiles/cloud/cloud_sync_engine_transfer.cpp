// The sync engine's traffic with the account: reading a scope's rows and applying the
// newer ones, and uploading the scopes changed here.
#include "profiles/cloud/cloud_sync_engine.h"

#include "profiles/cloud/cloud_sync_keys.h"
#include "profiles/cloud/cloud_sync_rows.h"
#include "profiles/cloud/supabase_client.h"
#include "profiles/cloud/sync_time.h"
#include "platform/i18n/language_controller.h"
#include "platform/async/async.h"
#include "platform/async/async_mutex.h"
#include "platform/async/clock.h"
#include "platform/preferences/preferences.h"


namespace tesk {

using namespace cloud_sync_keys;

// Clears the merge record along with the read flag, so pushDirty() holds scopes back in m_dirty
// until a later read has merged them again.
void CloudSyncEngine::readFailed()
{
    // Nothing is known of the rows now: every scope waits for a read that succeeds.
    m_readDone = false;
    m_merged.clear();
    m_scopeReads.clear();
    // The wait doubles with each failure in a row: the first waits kDebounceMs, the second twice
    // that, the third four times, up to kMaxRetryMs. The limit of 16 keeps the shift count bounded
    // however long the outage lasts.
    m_retryDelayMs = std::min(kDebounceMs << std::min(m_failedReads, 16), kMaxRetryMs);
    ++m_failedReads;
    m_retry->start(m_retryDelayMs);
}

// None covers two cases: the account or the engine went away while waiting, which plans no retry,
// or the read failed, which has already gone through readFailed(). An empty list is a successful
// read.
QCoro::Task<std::optional<std::vector<CloudSyncRows::Row>>> CloudSyncEngine::readRows(Identity identity, QString scope)
{
    // The engine may be destroyed while this coroutine is suspended, so self is tested after a
    // wait before any member is touched. stillSignedIn() then turns away an answer fetched for an
    // account that has left.
    QPointer<CloudSyncEngine> self(this);
    const QString userId = identity.userId;
    SupabaseClient::TokenCall select = [backend = identity.client->backend(), userId, scope](QString token) {
        return backend.selectRows(std::move(token), userId, scope);
    };
    std::optional<BackendAnswer> answer = co_await identity.client->authorized(userId, select);
    if (!self || !stillSignedIn(identity))
        co_return std::nullopt;
    if (!answer || !answer->isSuccess()) {
        qInfo().noquote() << "[Tesk][Cloud] the sync rows could not be read; retried later";
        readFailed();
        co_return std::nullopt;
    }
    auto parse = [body = std::move(answer->outcome.body)] { return CloudSyncRows::parseRows(body); };
    std::vector<CloudSyncRows::Row> rows;
    try {
        rows = co_await runInWorker(std::move(parse));
    } catch (const std::exception &error) {
        qInfo().noquote() << "[Tesk][Cloud] sync rows unreadable:" << error.what();
        if (self)
            readFailed();
        co_return std::nullopt;
    }
    if (!self || !stillSignedIn(identity))
        co_return std::nullopt;
    m_failedReads = 0;
    m_retry->stop();
    co_return std::optional<std::vector<CloudSyncRows::Row>>(std::move(rows));
}

// Merges the account's rows in the order received, then marks the synced scopes for upload. The
// uploads come last because each replaces a whole row and must already carry what that row added
// here.
QCoro::Task<> CloudSyncEngine::runSync()
{
    QPointer<CloudSyncEngine> self(this);
    const std::optional<Identity> identity = currentIdentity();
    if (!identity)
        co_return;
    const bool ours = co_await takeLocalData(*identity);
    if (!self || !ours || !stillSignedIn(*identity))
        co_return;
    std::optional<std::vector<CloudSyncRows::Row>> rows = co_await readRows(*identity, QString());
    if (!self || !rows)
        co_return;

    const QString listScope = userContentScopeName();
    bool merged = true;
    for (CloudSyncRows::Row &row : *rows) {
        // Rows applied before this one stay applied; only the merged marks and uploads at the end
        // are given up.
        if (!row.readable) {
            merged = false;
            break;
        }
        if (isLaterChangeWinsScope(row.scope)) {
            // A local change told meanwhile has its time recorded before the row is weighed against it.
            AsyncMutex::Guard noted = co_await m_detecting->lock();
            if (!self)
                co_return;
        }
        m_applyingScope = row.scope;
        try {
            co_await applyRow(row.scope, std::move(row.payload), row.updatedAtMicros);
        } catch (const std::exception &error) {
            qInfo().noquote() << "[Tesk][Cloud] the row of" << row.scope << "could not be merged:" << error.what();
            merged = false;
        }
        if (!self)
            co_return;
        m_applyingScope.clear();
        // What the merge changed is no local change.
        if (merged && isLaterChangeWinsScope(row.scope)) {
            co_await rememberMerged(row.scope);
            if (!self)
                co_return;
        }
        if (!merged || !stillSignedIn(*identity)) {
            merged = false;
            break;
        }
    }
    m_applyingScope.clear();
    // A row that cannot be merged holds every upload: none may replace what it could not read.
    if (!merged)
        co_return;
    QStringList everyScope = syncedScopes();
    m_readDone = true;
    // Example: the lists of scope "one" are current at the start and a merged row makes "two"
    // current. Had the row of "two" come earlier, applyRow() passed over it as not current, so
    // "two" must not count as merged until readScope() has fetched it.
    if (userContentScopeName() != listScope) {
        // The lists moved to another scope during the merge: its row is read on its own.
        everyScope.removeAll(userContentScopeName());
        m_scopeReads << userContentScopeName();
    }
    // Scopes without a row in the answer are included, which is how an account with no rows yet
    // gets its first ones. pushScope() sorts out those with nothing to send.
    for (const QString &scope : everyScope) {
        m_merged.insert(scope);
        if (!m_dirty.contains(scope))
            m_dirty << scope;
    }
    co_await pushDirty();
}

QCoro::Task<> CloudSyncEngine::readScope(QString scope)
{
    QPointer<CloudSyncEngine> self(this);
    const std::optional<Identity> identity = currentIdentity();
    if (!identity || !m_readDone || m_merged.contains(scope))
        co_return;
    m_readingScope = scope;
    std::optional<std::vector<CloudSyncRows::Row>> rows = co_await readRows(*identity, scope);
    if (!self)
        co_return;
    m_readingScope.clear();
    if (!rows)
        co_return;
    // Merged only while it is still the current scope: the lists of another scope are not in memory.
    if (scope != userContentScopeName())
        co_return;
    m_applyingScope = scope;
    // Stays true when the answer holds no row for the scope: there is nothing to merge, and the
    // local lists may go up as its first row.
    bool merged = true;
    for (CloudSyncRows::Row &row : *rows) {
        if (row.scope != scope)
            continue;
        try {
            merged = row.readable;
            if (merged)
                co_await applyRow(row.scope, std::move(row.payload), row.updatedAtMicros);
        } catch (const std::exception &error) {
            qInfo().noquote() << "[Tesk][Cloud] the row of" << scope << "could not be merged:" << error.what();
            merged = false;
        }
        if (!self)
            co_return;
    }
    m_applyingScope.clear();
    if (!merged || !stillSignedIn(*identity) || scope != userContentScopeName())
        co_return;
    m_merged.insert(scope);
    if (!m_dirty.contains(scope))
        m_dirty << scope;
    co_await pushDirty();
}

QCoro::Task<> CloudSyncEngine::applyRow(QString scope, Json payload, qint64 updatedAtMicros)
{
    QPointer<CloudSyncEngine> self(this);
    const bool laterChangeWins = isLaterChangeWinsScope(scope);
    const qint64 localTime = laterChangeWins
            ? changedAt(scope)
            : SyncTime::parseOrEpoch(preferences().getString(kTimePrefix + scope).value_or(QString()));
    // A tie keeps the local state: against a local time of 1000, a row at 1000 is not newer and
    // one at 1001 is. A row without a time counts as 0.
    const bool newer = updatedAtMicros > localTime;
    if (scope == kAppSettings) {
        if (!newer)
            co_return;
        co_await applyAppSettings(std::move(payload));
    } else if (scope == userContentScopeName()) {
        co_await userContent().applyRemote(std::move(payload));
        co_return;
    } else if (const auto it = m_scopes.constFind(scope); it != m_scopes.constEnd() && it->apply) {
        // Copied out first, since the entry in m_scopes may change while the handler is suspended.
        // Handlers are called for older rows too, with newer set to false.
        const ApplyRemote apply = it->apply;
        co_await apply(std::move(payload), newer);
    } else {
        co_return; // other profiles' and playlists' lists, unknown names
    }
    if (self && laterChangeWins && newer) {
        // Records the row's own time, not that of the merge. A choice made elsewhere at 10:00 and
        // merged here at 12:00 stays a 10:00 choice, so one made at 11:00 on a third device can
        // still win.
        preferences().setString(kChangedPrefix + scope, SyncTime::format(updatedAtMicros));
        setInherited(scope, false); // the device now holds this account's own choice
    }
}

QCoro::Task<> CloudSyncEngine::applyAppSettings(Json payload)
{
    QPointer<CloudSyncEngine> self(this);
    const std::optional<QString> locale = json::optString(payload, "appLocale");
    if (locale && LanguageController::isSupportedLocale(*locale) && *locale != LanguageController::currentLocale()) {
        if (LanguageController *controller = m_services.language ? m_services.language() : nullptr) {
            co_await controller->applyRemoteLocale(*locale);
        } else {
            // Before the root: the process-wide language and its stored choice.
            LanguageController::setCurrentLocale(*locale);
            preferences().setString(LanguageController::preferenceKey(), *locale);
        }
        if (!self)
            co_return;
    }
    const auto use24h = payload.find("use24h");
    // The type is tested before get<bool>(), which throws on any other type: an odd value is
    // ignored and does not fail the row.
    if (use24h != payload.end() && use24h->is_boolean() && use24h->get<bool>() != account().use24h())
        co_await account().setUse24h(use24h->get<bool>());
}

QCoro::Task<> CloudSyncEngine::pushDirty()
{
    QPointer<CloudSyncEngine> self(this);
    const std::optional<Identity> identity = currentIdentity();
    if (!identity || m_dirty.isEmpty())
        co_return;
    // Copied and cleared before the first wait: a scope marked during the uploads, or put back by
    // a failed one, lands in the emptied list and waits for the next call, neither lost nor
    // retried within this loop.
    const QStringList batch = m_dirty;
    m_dirty.clear();
    for (const QString &scope : batch) {
        if (!m_merged.contains(scope)) {
            // Its row has not been read and merged here: it waits for that read.
            if (!m_dirty.contains(scope))
                m_dirty << scope;
            continue;
        }
        co_await pushScope(scope, *identity);
        if (!self)
            co_return;
    }
}

// True also covers an inherited scope and an unchanged payload, where nothing is sent. The
// identity is the one the batch began with, so a change of account between two scopes stops the
// remaining uploads.
QCoro::Task<bool> CloudSyncEngine::pushScope(QString scope, Identity identity)
{
    QPointer<CloudSyncEngine> self(this);
    if (!stillSignedIn(identity))
        co_return false;
    if (isLaterChangeWinsScope(scope)) {
        // A change told just before has its time (and its account) recorded first.
        AsyncMutex::Guard noted = co_await m_detecting->lock();
        if (!self || !stillSignedIn(identity))
            co_return false;
    }
    // Another account's device settings, not this one's.
    if (isInherited(scope))
        co_return true;
    std::optional<PayloadBuilder> build = co_await payloadBuilderFor(scope);
    if (!self || !stillSignedIn(identity) || !build)
        co_return false;
    // A settings change uploaded late keeps the time it was made; the other scopes carry the time
    // of this upload, taken before the payload is built.
    const QString time = SyncTime::format(isLaterChangeWinsScope(scope) ? changedAt(scope)
                                                                         : Clock::instance().nowMicros());
    auto encode = [build = std::move(*build), userId = identity.userId, scope, time] {
        return CloudSyncRows::encode(CloudSyncRows::withoutCredentials(build()), userId, scope, time);
    };
    const CloudSyncRows::Upload upload = co_await runInWorker(std::move(encode));
    if (!self)
        co_return false;
    // The payload text is compared and not the whole body, because the body holds updated_at,
    // which can differ while the payload is the same.
    const auto last = m_lastPushed.constFind(scope);
    if (last != m_lastPushed.constEnd() && *last == upload.payloadText)
        co_return true; // nothing changed since the last upload
    if (!stillSignedIn(identity))
        co_return false;
    // Holds its own copies, because authorized() may make the call a second time with a new token.
    SupabaseClient::TokenCall upsert = [backend = identity.client->backend(), body = upload.rowsBody](QString token) {
        return backend.upsertRows(std::move(token), body);
    };
    const std::optional<BackendAnswer> answer = co_await identity.client->authorized(identity.userId, upsert);
    if (!self)
        co_return false;
    if (!answer || !answer->isSuccess()) {
        if (!m_dirty.contains(scope))
            m_dirty << scope;
        co_return false;
    }
    // The times belong to the account that is signed in now.
    Preferences &store = preferences();
    if (store.getString(kUserKey).value_or(QString()) != identity.userId || !stillSignedIn(identity))
        co_return false;
    store.setString(kTimePrefix + scope, time);
    const bool landed = co_await store.flush();
    if (!self)
        co_return false;
    // Remembered only once the time is flushed: after a failed flush the next push sends the same
    // payload again and has another chance to store the time.
    if (landed)
        m_lastPushed.insert(scope, upload.payloadText);
    co_return true;
}

} // namespace tesk
