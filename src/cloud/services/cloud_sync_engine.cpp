/*
 * Runs download, merge and upload as coroutines on the UI thread and sends payload encoding,
 * digests and parsing to workers. A change notification puts its scope in m_dirty and restarts the
 * debounce timer. The timer and syncNow() set request flags, which the single pump() loop turns
 * into runSync() or pushDirty(). runSync() applies the downloaded rows with m_applying set, so
 * that merging does not count as a local change, and then pushes the known scopes. The engine may
 * be destroyed or the user may change during a wait, hence the QPointer and identity checks after
 * them.
 */
#include "cloud/services/cloud_sync_engine.h"

#include "app/tesk_app.h"
#include "cloud/services/cloud_sync_rows.h"
#include "cloud/services/supabase_client.h"
#include "cloud/services/supabase_client_provider.h"
#include "cloud/services/sync_time.h"
#include "core/account/tesk_account_provider.h"
#include "core/i18n/language_controller.h"
#include "core/platform/async.h"
#include "core/platform/async_mutex.h"
#include "core/platform/clock.h"
#include "core/platform/preferences.h"
#include "core/user_content/user_content_state_repository.h"

#include <QDebug>

#include <QCoro/QCoroSignal>

namespace tesk {

namespace {

const QString kTimePrefix = QStringLiteral("tesk.sync.ts.");
const QString kChangedPrefix = QStringLiteral("tesk.sync.changed.");
// Digest of the payload last seen, so a notification that changed nothing is no change.
const QString kSeenPrefix = QStringLiteral("tesk.sync.seen.");
const QString kUserKey = QStringLiteral("tesk.sync.uid");
const QString kWatchHistory = QStringLiteral("watch_history");
const QString kPlaybackLang = QStringLiteral("playback_lang");
const QString kWeatherPlaces = QStringLiteral("weather_places");
const QString kAppSettings = QStringLiteral("app_settings");
const QString kUserContentPrefix = QStringLiteral("user_content.");
// This list decides which time is compared and sent, and which digests are taken at start and
// after a merge, so a scope added here gets all of that.
const QStringList kLaterChangeWins = {kPlaybackLang, kWeatherPlaces, kAppSettings};

// A payload already built, handed on as its builder.
CloudSyncEngine::PayloadBuilder readyPayload(Json payload)
{
    return [payload = std::move(payload)] { return payload; };
}

// Looked up at each call rather than once, because the root may not exist yet when the engine is
// constructed.
LanguageController *rootLanguageController()
{
    TeskApp *root = TeskApp::instance();
    return root ? root->services().find<LanguageController>() : nullptr;
}

} // namespace

// Allocated once and never deleted, so no destructor runs during static teardown at exit.
CloudSyncEngine &CloudSyncEngine::instance()
{
    static CloudSyncEngine *engine = new CloudSyncEngine(Services{}, nullptr);
    return *engine;
}

// Defined here because the unique_ptr needs the complete AsyncMutex type to delete it, and the
// header only declares that type.
CloudSyncEngine::~CloudSyncEngine() = default;

CloudSyncEngine::CloudSyncEngine(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_detecting(std::make_unique<AsyncMutex>())
{
    if (!m_services.language)
        m_services.language = &rootLanguageController;
    m_debounce = Clock::instance().createTimer(this);
    m_debounce->setSingleShot(true);
    // The timer only requests a push. If a run is in progress, pump() returns at once and the
    // running loop picks up the flag.
    connect(m_debounce, &ClockTimer::timeout, this, [this] {
        m_pushRequested = true;
        detach(pump(), "cloud upload");
    });
}

Preferences &CloudSyncEngine::preferences() const
{
    return m_services.preferences ? *m_services.preferences : Preferences::instance();
}

UserContentStateRepository &CloudSyncEngine::userContent() const
{
    return m_services.userContent ? *m_services.userContent : UserContentStateRepository::instance();
}

TeskAccountProvider &CloudSyncEngine::account() const
{
    return m_services.account ? *m_services.account : TeskAccountProvider::instance();
}

QString CloudSyncEngine::userContentScopeName(const QString &fullScope)
{
    // payloadBuilderFor() undoes this mapping, so the two must change together: an empty scope
    // becomes "user_content.default" and is turned back into an empty one there.
    return kUserContentPrefix + (fullScope.isEmpty() ? QStringLiteral("default") : fullScope);
}

QString CloudSyncEngine::userContentScopeName() const
{
    return userContentScopeName(userContent().fullScope());
}

bool CloudSyncEngine::isLaterChangeWinsScope(const QString &scope)
{
    return kLaterChangeWins.contains(scope);
}

// exportPayload runs on the calling thread when a builder is asked for, and the worker only
// receives the finished value. An empty exportPayload leaves the builder empty, so the scope can
// be merged but is not uploaded.
void CloudSyncEngine::registerScope(QString name, ExportPayload exportPayload, ApplyRemote apply, ChangeSource changed)
{
    ExportBuilder builder;
    if (exportPayload)
        builder = [exportPayload = std::move(exportPayload)] { return readyPayload(exportPayload()); };
    registerWorkerBuiltScope(std::move(name), std::move(builder), std::move(apply), std::move(changed));
}

void CloudSyncEngine::registerWorkerBuiltScope(QString name, ExportBuilder exportBuilder, ApplyRemote apply,
                                               ChangeSource changed)
{
    // Registering a name again replaces its functions but keeps its place, so initialize() does
    // not wire it twice.
    if (!m_scopes.contains(name))
        m_order << name;
    m_scopes.insert(name, Scope{std::move(exportBuilder), std::move(apply), std::move(changed)});
    // Before initialize() the wiring is left to its loop over m_order; a scope that joins later
    // has to be wired here.
    if (m_initialized)
        wireScope(name, m_scopes.value(name));
}

void CloudSyncEngine::wireScope(const QString &name, const Scope &scope)
{
    if (!scope.changed)
        return;
    // The callback is handed to an owner that may outlive the engine, so it must not hold a bare
    // pointer.
    QPointer<CloudSyncEngine> self(this);
    scope.changed([self, name] {
        if (self)
            self->onChanged(name);
    });
}

void CloudSyncEngine::wireBuiltInScopes()
{
    // The scope name is worked out when the signal arrives, not when it is connected, because it
    // follows the repository's current full scope.
    connect(&userContent(), &UserContentStateRepository::changed, this, [this] { onChanged(userContentScopeName()); });
    connect(&account(), &TeskAccountProvider::changed, this, [this] { onChanged(kAppSettings); });
    // This hook is a plain function and not a Qt connection, so it is not cut when the engine is
    // destroyed and needs its own guard.
    QPointer<CloudSyncEngine> self(this);
    LanguageController::setOnLocaleChanged([self] {
        if (self)
            self->onChanged(kAppSettings);
    });
}

QCoro::Task<> CloudSyncEngine::initialize()
{
    if (m_initialized)
        co_return;
    // Set before the first wait, so a second call returns at once and a scope registered during
    // the waits below is wired by registerWorkerBuiltScope().
    m_initialized = true;
    QPointer<CloudSyncEngine> self(this);
    wireBuiltInScopes();
    for (const QString &name : std::as_const(m_order))
        wireScope(name, m_scopes.value(name));
    connect(&CloudAuthEvents::instance(), &CloudAuthEvents::authStateChanged, this, [this](CloudAuthEvent event) {
        if (event == CloudAuthEvent::signedIn || event == CloudAuthEvent::initialSession)
            detach(syncNow(), "cloud sync");
    });
    // The payloads as they stand now are no local change.
    for (const QString &scope : kLaterChangeWins) {
        // A digest stored by an earlier run is kept as the baseline, so a payload that differs
        // from it is still recognised as changed at the next notification.
        if (preferences().contains(kSeenPrefix + scope))
            continue;
        co_await rememberMerged(scope);
        if (!self)
            co_return;
    }
    // If a session event has already started a run, this only queues another one.
    if (canSync())
        detach(syncNow(), "cloud sync");
}

bool CloudSyncEngine::canSync() const
{
    SupabaseClient *client = SupabaseClientProvider::clientOrNull();
    return client && client->session();
}

std::optional<CloudSyncEngine::Identity> CloudSyncEngine::currentIdentity() const
{
    SupabaseClient *client = SupabaseClientProvider::clientOrNull();
    if (!client || !client->session())
        return std::nullopt;
    return Identity{client, client->userId()};
}

// Fails when the client was destroyed, was replaced by another, or now belongs to a different user
// than the one captured when the work began.
bool CloudSyncEngine::stillSignedIn(const Identity &identity) const
{
    return identity.client && identity.client == SupabaseClientProvider::clientOrNull() &&
           identity.client->userId() == identity.userId;
}

void CloudSyncEngine::adoptUser(const QString &userId)
{
    Preferences &store = preferences();
    if (store.getString(kUserKey).value_or(QString()) == userId)
        return;
    // The times and last uploads of another account say nothing about this one.
    for (const QString &key : store.keys(kTimePrefix))
        store.remove(key);
    // Without this, pushScope() would skip a payload equal to the one last sent for the previous
    // user, and the new user's row would not be written.
    m_lastPushed.clear();
    store.setString(kUserKey, userId);
}

qint64 CloudSyncEngine::changedAt(const QString &scope) const
{
    return SyncTime::parseOrEpoch(preferences().getString(kChangedPrefix + scope).value_or(QString()));
}

// Settings and user lists are read here, on the calling thread, and the returned job merely hands
// back the finished value. No builder is returned for an unregistered name or a scope without an
// export, and callers then skip the scope.
std::optional<CloudSyncEngine::PayloadBuilder> CloudSyncEngine::payloadBuilderFor(const QString &scope) const
{
    if (scope == kAppSettings) {
        Json payload = Json::object();
        payload["appLocale"] = json::str(LanguageController::currentLocale());
        payload["use24h"] = account().use24h();
        return readyPayload(std::move(payload));
    }
    if (scope.startsWith(kUserContentPrefix)) {
        const QString full = scope.mid(kUserContentPrefix.size());
        return readyPayload(userContent().storedPayload(full == QLatin1String("default") ? QString() : full));
    }
    const auto it = m_scopes.constFind(scope);
    if (it == m_scopes.constEnd() || !it->exportBuilder)
        return std::nullopt;
    return it->exportBuilder();
}

void CloudSyncEngine::onChanged(const QString &scope)
{
    // Merging fires the same notifications as an edit. Counting them would stamp downloaded data
    // with a local change time and queue it as if it had been edited here.
    if (m_applying)
        return;
    // The time is taken now because the digest may be ready only much later. The scope is marked
    // dirty whether or not its payload differs; pushScope() drops a repeated payload.
    if (isLaterChangeWinsScope(scope))
        detach(noteLocalChange(scope, Clock::instance().nowMicros()), "cloud sync change time");
    markDirty(scope);
}

QCoro::Task<> CloudSyncEngine::noteLocalChange(QString scope, qint64 atMicros)
{
    // The builder is obtained before waiting for the lock, so the digest describes the state at
    // this notification. The lock keeps one digest and comparison from interleaving with another,
    // or with rememberMerged().
    std::optional<PayloadBuilder> build = payloadBuilderFor(scope);
    if (!build)
        co_return;
    QPointer<CloudSyncEngine> self(this);
    AsyncMutex::Guard guard = co_await m_detecting->lock();
    if (!self)
        co_return;
    auto digest = [build = std::move(*build)] { return CloudSyncRows::digestOf(build()); };
    const QByteArray seen = co_await runInWorker(std::move(digest));
    if (!self)
        co_return;
    Preferences &store = preferences();
    if (QString::fromLatin1(seen) == store.getString(kSeenPrefix + scope).value_or(QString()))
        co_return;
    store.setString(kSeenPrefix + scope, QString::fromLatin1(seen));
    // The stored time only moves forward: with 2000 stored, a delayed call for 1500 leaves it at
    // 2000.
    if (atMicros > changedAt(scope))
        store.setString(kChangedPrefix + scope, SyncTime::format(atMicros));
}

// Makes the present payload the baseline for noteLocalChange() without touching the change time,
// so a later notification counts only if the payload differs from this one.
QCoro::Task<> CloudSyncEngine::rememberMerged(QString scope)
{
    std::optional<PayloadBuilder> build = payloadBuilderFor(scope);
    if (!build)
        co_return;
    QPointer<CloudSyncEngine> self(this);
    AsyncMutex::Guard guard = co_await m_detecting->lock();
    if (!self)
        co_return;
    auto digest = [build = std::move(*build)] { return CloudSyncRows::digestOf(build()); };
    const QByteArray seen = co_await runInWorker(std::move(digest));
    if (self)
        preferences().setString(kSeenPrefix + scope, QString::fromLatin1(seen));
}

void CloudSyncEngine::markDirty(const QString &scope)
{
    // Changes made while signed out are not queued. They still go up later, because runSync()
    // marks every known scope dirty after its merge.
    if (m_applying || !canSync())
        return;
    if (!m_dirty.contains(scope))
        m_dirty << scope;
    // Each change restarts the wait: changes at 0 s and 4 s lead to one push at 10 s.
    m_debounce->stop();
    m_debounce->start(kDebounceMs);
}

QCoro::Task<> CloudSyncEngine::syncNow()
{
    if (!canSync())
        co_return;
    // Set before looking at m_running, so that a loop already at work sees the request. That loop
    // emits idle() only when no request is left, so the waiting caller returns after its own
    // request was handled.
    m_syncRequested = true;
    if (m_running) {
        co_await qCoro(this, &CloudSyncEngine::idle);
        co_return;
    }
    co_await pump();
}

QCoro::Task<> CloudSyncEngine::pump()
{
    // There is no wait between this test and the assignment below, so on the one UI thread the
    // flag works as a lock.
    if (m_running)
        co_return;
    m_running = true;
    QPointer<CloudSyncEngine> self(this);
    while (m_syncRequested || m_pushRequested) {
        if (m_syncRequested) {
            // Flags are cleared before the work, so a request that arrives during it leads to
            // another round. A full sync ends with a push and therefore also covers a pending push
            // request.
            m_syncRequested = false;
            m_pushRequested = false;
            co_await runSync();
        } else {
            m_pushRequested = false;
            co_await pushDirty();
        }
        if (!self)
            co_return;
    }
    m_running = false;
    emit idle();
}

QCoro::Task<> CloudSyncEngine::runSync()
{
    QPointer<CloudSyncEngine> self(this);
    const std::optional<Identity> identity = currentIdentity();
    if (!identity)
        co_return;
    // Has to come before the rows are applied, because applyRow() compares them with stored times
    // that may belong to another user.
    adoptUser(identity->userId);
    const QString userId = identity->userId;
    SupabaseClient::TokenCall select = [backend = identity->client->backend(), userId](QString token) {
        return backend.selectRows(std::move(token), userId);
    };
    std::optional<BackendAnswer> answer = co_await identity->client->authorized(userId, select);
    // A failed download also means no upload in this run; the scopes in m_dirty stay queued.
    if (!self || !answer || !answer->isSuccess() || !stillSignedIn(*identity))
        co_return;

    auto parse = [body = std::move(answer->outcome.body)] { return CloudSyncRows::parseRows(body); };
    std::vector<CloudSyncRows::Row> rows;
    try {
        rows = co_await runInWorker(std::move(parse));
    } catch (const std::exception &error) {
        qInfo().noquote() << "[Tesk][Cloud] sync rows unreadable:" << error.what();
        co_return;
    }
    if (!self || !stillSignedIn(*identity))
        co_return;

    m_applying = true;
    bool merged = true;
    for (CloudSyncRows::Row &row : rows) {
        // One unreadable or failed row ends the run before the upload, since pushing could
        // overwrite a row whose content was not merged here. Rows merged before it stay merged.
        if (!row.readable) {
            merged = false;
            break;
        }
        try {
            co_await applyRow(row.scope, std::move(row.payload), row.updatedAtMicros);
        } catch (const std::exception &error) {
            qInfo().noquote() << "[Tesk][Cloud] the row of" << row.scope << "could not be merged:" << error.what();
            merged = false;
        }
        if (!self)
            co_return;
        // Leaves the loop instead of returning, so that m_applying is reset below.
        if (!merged || !stillSignedIn(*identity)) {
            merged = false;
            break;
        }
    }
    m_applying = false;
    // What the merges changed is no local change.
    for (const QString &scope : kLaterChangeWins) {
        // Also done after a partial merge, because the rows applied so far may have changed these
        // payloads.
        co_await rememberMerged(scope);
        if (!self)
            co_return;
    }
    if (!merged)
        co_return;
    const QStringList everyScope = {userContentScopeName(), kWatchHistory, kPlaybackLang, kWeatherPlaces, kAppSettings};
    for (const QString &scope : everyScope) {
        // Scopes without a downloaded row are included, which is how a new account gets its first
        // rows. Names whose owner has not registered are left out, as they have no payload.
        const bool known = scope == kAppSettings || scope.startsWith(kUserContentPrefix) || m_scopes.contains(scope);
        if (known && !m_dirty.contains(scope))
            m_dirty << scope;
    }
    co_await pushDirty();
}

QCoro::Task<> CloudSyncEngine::applyRow(QString scope, Json payload, qint64 updatedAtMicros)
{
    QPointer<CloudSyncEngine> self(this);
    const bool laterChangeWins = isLaterChangeWinsScope(scope);
    // Later-change-wins scopes are compared with the last local change, the others with the time
    // of the last accepted upload.
    const qint64 localTime = laterChangeWins
            ? changedAt(scope)
            : SyncTime::parseOrEpoch(preferences().getString(kTimePrefix + scope).value_or(QString()));
    // Equal is not newer: with a local time of 500, rows at 400 and 500 are not newer, and one at
    // 501 is.
    const bool newer = updatedAtMicros > localTime;
    if (scope == kAppSettings) {
        if (!newer)
            co_return;
        co_await applyAppSettings(std::move(payload));
    } else if (scope == userContentScopeName()) {
        // The lists are handed over whatever the times say, and only for the profile and playlist
        // in use now.
        co_await userContent().applyRemote(std::move(payload));
        co_return;
    } else if (const auto it = m_scopes.constFind(scope); it != m_scopes.constEnd() && it->apply) {
        // Copied because a registration during the wait could change m_scopes and invalidate the
        // iterator while the function is still running.
        const ApplyRemote apply = it->apply;
        co_await apply(std::move(payload), newer);
    } else {
        co_return; // other profiles' and playlists' lists, unknown names
    }
    // Takes over the row's own time instead of the present one, so that uploading the merged value
    // does not look like a newer change to other devices.
    if (self && laterChangeWins && newer)
        preferences().setString(kChangedPrefix + scope, SyncTime::format(updatedAtMicros));
}

QCoro::Task<> CloudSyncEngine::applyAppSettings(Json payload)
{
    QPointer<CloudSyncEngine> self(this);
    // Each setting is judged by itself: a missing, unsupported or unchanged language is skipped
    // and the clock format is still looked at.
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
    if (use24h != payload.end() && use24h->is_boolean() && use24h->get<bool>() != account().use24h())
        co_await account().setUse24h(use24h->get<bool>());
}

QCoro::Task<> CloudSyncEngine::pushDirty()
{
    QPointer<CloudSyncEngine> self(this);
    const std::optional<Identity> identity = currentIdentity();
    if (!identity || m_dirty.isEmpty())
        co_return;
    // The queue is emptied first, so changes that arrive during the uploads and scopes put back
    // after a failure wait for a later run instead of extending this one.
    const QStringList batch = m_dirty;
    m_dirty.clear();
    for (const QString &scope : batch) {
        co_await pushScope(scope, *identity);
        if (!self)
            co_return;
    }
}

QCoro::Task<bool> CloudSyncEngine::pushScope(QString scope, Identity identity)
{
    QPointer<CloudSyncEngine> self(this);
    if (!stillSignedIn(identity))
        co_return false;
    std::optional<PayloadBuilder> build = payloadBuilderFor(scope);
    if (!build)
        co_return false;
    const bool dropCredentials = scope == kWatchHistory || scope.startsWith(kUserContentPrefix);
    // An edit keeps its own time however late it is sent: one made at 10:00 and uploaded at 12:00
    // still loses to one made elsewhere at 11:00.
    const QString time = SyncTime::format(isLaterChangeWinsScope(scope) ? changedAt(scope)
                                                                         : Clock::instance().nowMicros());
    auto encode = [build = std::move(*build), dropCredentials, userId = identity.userId, scope, time] {
        Json value = build();
        return CloudSyncRows::encode(dropCredentials ? CloudSyncRows::withoutCredentialIds(std::move(value))
                                                     : std::move(value),
                                     userId, scope, time);
    };
    const CloudSyncRows::Upload upload = co_await runInWorker(std::move(encode));
    if (!self)
        co_return false;
    const auto last = m_lastPushed.constFind(scope);
    // m_lastPushed is held in memory only, so the first push of a scope after a start is not
    // skipped here.
    if (last != m_lastPushed.constEnd() && *last == upload.payloadText)
        co_return true; // nothing changed since the last upload
    if (!stillSignedIn(identity))
        co_return false;
    SupabaseClient::TokenCall upsert = [backend = identity.client->backend(), body = upload.rowsBody](QString token) {
        return backend.upsertRows(std::move(token), body);
    };
    const std::optional<BackendAnswer> answer = co_await identity.client->authorized(identity.userId, upsert);
    if (!self)
        co_return false;
    if (!answer || !answer->isSuccess()) {
        // A change during the upload may already have queued the scope again, hence the check for
        // a duplicate.
        if (!m_dirty.contains(scope))
            m_dirty << scope;
        co_return false;
    }
    // The times belong to the account that is signed in now.
    Preferences &store = preferences();
    if (store.getString(kUserKey).value_or(QString()) != identity.userId)
        co_return false;
    store.setString(kTimePrefix + scope, time);
    const bool landed = co_await store.flush();
    if (!self)
        co_return false;
    // If the write did not land, the payload is not remembered, so the next push sends it again
    // and has another chance to store the time.
    if (landed)
        m_lastPushed.insert(scope, upload.payloadText);
    co_return true;
}

} // namespace tesk
