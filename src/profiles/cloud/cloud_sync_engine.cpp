/*
 * Turns owners' change notifications, session events and timers into requests, and works them off
 * one at a time in a single loop. A notification enters through onChanged, which notes the time of
 * a real change where one is kept, marks the scope dirty and restarts the quiet-period timer. That
 * timer, a sign-in and a retry set request flags that pump drains. When another account signs in,
 * takeLocalData stores the owner's data, empties the owners and brings back what was kept for the
 * new account. Scopes may be registered before or after initialize, which connects the sources.
 * Members are shared between coroutines, so code resuming from a wait checks that the engine, and
 * where it matters the user, is still there.
 */
#include "profiles/cloud/cloud_sync_engine.h"

#include "shell/app/app_root.h"
#include "profiles/cloud/cloud_sync_keys.h"
#include "profiles/cloud/cloud_sync_rows.h"
#include "profiles/cloud/kept_account_data.h"
#include "profiles/cloud/supabase_client.h"
#include "profiles/cloud/supabase_client_holder.h"
#include "profiles/cloud/sync_time.h"
#include "content/account/playlist_account_store.h"
#include "platform/i18n/language_controller.h"
#include "platform/async/async.h"
#include "platform/async/async_mutex.h"
#include "platform/async/clock.h"
#include "platform/preferences/preferences.h"
#include "profiles/user_content/user_content_state_repository.h"

#include <QDebug>
#include <QFileInfo>

#include <QCoro/QCoroSignal>

namespace tesk {

using namespace cloud_sync_keys;

namespace {

// A payload already built, handed on as its builder.
CloudSyncEngine::PayloadBuilder readyPayload(Json payload)
{
    // The lambda is not mutable, so a call returns a copy and the builder can be called again.
    return [payload = std::move(payload)] { return payload; };
}

// Gives a payload that already exists the coroutine shape of an ExportBuilder, so both kinds of
// registration share one path.
QCoro::Task<CloudSyncEngine::PayloadBuilder> readyBuilder(Json payload)
{
    co_return readyPayload(std::move(payload));
}

// An already finished step for a sign-out that happens after the engine is gone.
QCoro::Task<> noWork()
{
    co_return;
}

// Looks the controller up at each call instead of caching it, so a root created after the engine
// is still found; null while there is no root.
LanguageController *rootLanguageController()
{
    AppRoot *root = AppRoot::instance();
    return root ? root->services().find<LanguageController>() : nullptr;
}

} // namespace

CloudSyncEngine &CloudSyncEngine::instance()
{
    // Never deleted, so no destructor runs during static teardown, when other process-wide objects
    // may already be gone.
    static CloudSyncEngine *engine = new CloudSyncEngine(Services{}, nullptr);
    return *engine;
}

// Defined here because destroying m_detecting needs the complete AsyncMutex, which the header only
// declares.
CloudSyncEngine::~CloudSyncEngine() = default;

CloudSyncEngine::CloudSyncEngine(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_detecting(std::make_unique<AsyncMutex>())
{
    if (!m_services.language)
        m_services.language = &rootLanguageController;
    m_debounce = Clock::instance().createTimer(this);
    m_debounce->setSingleShot(true);
    connect(m_debounce, &ClockTimer::timeout, this, [this] {
        // The flag is set before pump is called: if a run is in progress pump returns at once, and
        // the running loop picks the request up.
        m_pushRequested = true;
        detach(pump(), "cloud upload");
    });
    m_retry = Clock::instance().createTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &ClockTimer::timeout, this, [this] { detach(syncNow(), "cloud sync retry"); });
}

// The folder follows the preferences file in use: with preferences at /data/app/prefs.ini it is
// /data/app/kept_accounts.
QString CloudSyncEngine::keptDataFolder() const
{
    if (!m_services.keptDataFolder.isEmpty())
        return m_services.keptDataFolder;
    const QString preferencesFile = m_services.preferences ? m_services.preferences->filePath()
                                                           : Preferences::defaultFilePath();
    return QFileInfo(preferencesFile).absolutePath() + QStringLiteral("/kept_accounts");
}

Preferences &CloudSyncEngine::preferences() const
{
    return m_services.preferences ? *m_services.preferences : Preferences::instance();
}

UserContentStateRepository &CloudSyncEngine::userContent() const
{
    return m_services.userContent ? *m_services.userContent : UserContentStateRepository::instance();
}

PlaylistAccountStore &CloudSyncEngine::account() const
{
    return m_services.account ? *m_services.account : PlaylistAccountStore::instance();
}

// payloadBuilderFor undoes this mapping, "default" back to the empty scope, so the two must change
// together.
QString CloudSyncEngine::userContentScopeName(const QString &fullScope)
{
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

void CloudSyncEngine::registerScope(QString name, ExportPayload exportPayload, ApplyRemote apply, ChangeSource changed,
                                    Reset reset)
{
    ExportBuilder builder;
    // A scope without an export keeps a null builder, which the other methods test for to skip it.
    // The export itself runs when the builder is called, on the UI thread; only the finished
    // payload goes to the worker.
    if (exportPayload)
        builder = [exportPayload = std::move(exportPayload)] { return readyBuilder(exportPayload()); };
    registerWorkerBuiltScope(std::move(name), std::move(builder), std::move(apply), std::move(changed), std::move(reset));
}

void CloudSyncEngine::registerWorkerBuiltScope(QString name, ExportBuilder exportBuilder, ApplyRemote apply,
                                               ChangeSource changed, Reset reset)
{
    // Registering a name again replaces its functions but keeps its place in the order.
    if (!m_scopes.contains(name))
        m_order << name;
    m_scopes.insert(name, Scope{std::move(exportBuilder), std::move(apply), std::move(changed), std::move(reset)});
    // Before initialize nothing is connected here, since initialize goes through all the names
    // registered so far.
    if (m_initialized)
        wireScope(name, m_scopes.value(name));
}

void CloudSyncEngine::wireScope(const QString &name, const Scope &scope)
{
    if (!scope.changed)
        return;
    // The owner holds the notify function and may outlive the engine, so it captures a guarded
    // pointer.
    QPointer<CloudSyncEngine> self(this);
    scope.changed([self, name] {
        if (self)
            self->onChanged(name);
    });
}

void CloudSyncEngine::wireBuiltInScopes()
{
    // The scope name is worked out when the signal arrives, because it depends on the profile and
    // playlist current at that moment.
    connect(&userContent(), &UserContentStateRepository::changed, this, [this] { onChanged(userContentScopeName()); });
    connect(&account(), &PlaylistAccountStore::changed, this, [this] { onChanged(kAppSettings); });
    QPointer<CloudSyncEngine> self(this);
    // This hook takes a plain function and no receiver, so nothing disconnects it with the engine;
    // the guarded pointer does that job.
    LanguageController::setOnLocaleChanged([self] {
        if (self)
            self->onChanged(kAppSettings);
    });
}

QCoro::Task<> CloudSyncEngine::initialize()
{
    if (m_initialized)
        co_return;
    // Set before the first wait, so that a second call returns at once and a scope registered
    // during the waits connects itself.
    m_initialized = true;
    QPointer<CloudSyncEngine> self(this);
    wireBuiltInScopes();
    for (const QString &name : std::as_const(m_order))
        wireScope(name, m_scopes.value(name));
    connect(&CloudAuthEvents::instance(), &CloudAuthEvents::authStateChanged, this, [this](CloudAuthEvent event) {
        if (event == CloudAuthEvent::signedIn || event == CloudAuthEvent::initialSession) {
            // The merged marks must go before the new run starts, or a scope read for the former
            // session would count as read for this one.
            forgetSession();
            detach(syncNow(), "cloud sync");
        } else if (event == CloudAuthEvent::signedOut) {
            forgetSession();
        }
    });
    CloudAuthEvents::instance().setSignOutStep(this, [self] { return self ? self->uploadBeforeSignOut() : noWork(); });
    // The payloads as they stand now are no local change.
    for (const QString &scope : kLaterChangeWins) {
        // A stored digest is left as it is, even if the payload now differs: the next notification
        // then still finds a change that was not noted before the last exit.
        if (preferences().contains(kSeenPrefix + scope))
            continue;
        co_await rememberMerged(scope);
        if (!self)
            co_return;
    }
    // A session that began before the connection above was made sends no event here, so it is
    // started directly.
    if (canSync())
        detach(syncNow(), "cloud sync");
}

bool CloudSyncEngine::canSync() const
{
    SupabaseClient *client = SupabaseClientHolder::clientOrNull();
    return client && client->session();
}

std::optional<CloudSyncEngine::Identity> CloudSyncEngine::currentIdentity() const
{
    SupabaseClient *client = SupabaseClientHolder::clientOrNull();
    if (!client || !client->session())
        return std::nullopt;
    return Identity{client, client->userId()};
}

// The client object is compared as well as the user id, so work begun with a client since replaced
// or destroyed stops even if the same user is signed in again.
bool CloudSyncEngine::stillSignedIn(const Identity &identity) const
{
    return identity.client && identity.client == SupabaseClientHolder::clientOrNull() &&
           identity.client->userId() == identity.userId;
}

QCoro::Task<> CloudSyncEngine::uploadBeforeSignOut()
{
    // The upload is requested directly below, so the quiet period has nothing left to start.
    m_debounce->stop();
    if (m_dirty.isEmpty() || !currentIdentity())
        co_return;
    QPointer<CloudSyncEngine> self(this);
    // Whichever comes first: the upload ended, or the bound passed (the backend cannot
    // be reached); the changes then stay with the local data, still this account's.
    ClockTimer *bound = Clock::instance().createTimer(this);
    bound->setSingleShot(true);
    // Both endings are forwarded to one signal, so a single wait below covers either of them.
    const QMetaObject::Connection whenIdle = connect(this, &CloudSyncEngine::idle, this, &CloudSyncEngine::signOutWaitOver);
    connect(bound, &ClockTimer::timeout, this, &CloudSyncEngine::signOutWaitOver);
    bound->start(kSignOutWaitMs);
    m_pushRequested = true;
    // A run already in progress sees the request flag and uploads before it emits idle.
    if (!m_running)
        detach(pump(), "cloud upload before sign-out");
    // The pump may have finished without ever suspending. Its idle signal has then already passed,
    // and waiting would last until the bound.
    if (m_running)
        co_await qCoro(this, &CloudSyncEngine::signOutWaitOver);
    if (!self)
        co_return;
    // Left connected, later idle signals would end the wait of a later sign-out too early.
    disconnect(whenIdle);
    bound->stop();
    bound->deleteLater();
}

// Three cases: the owner is this user and nothing moves; there is no owner and the id is simply
// recorded; or another user owns the data and the switch below runs. In the switch, the data must
// be stored before the owners are emptied, because emptying removes the working copy.
QCoro::Task<bool> CloudSyncEngine::takeLocalData(Identity identity)
{
    QPointer<CloudSyncEngine> self(this);
    const QString owner = preferences().getString(kUserKey).value_or(QString());
    if (owner == identity.userId)
        co_return true;
    if (owner.isEmpty()) {
        // The first account on this device takes what the device holds.
        preferences().setString(kUserKey, identity.userId);
        // What was last pushed went to other rows than this user's, so it must not be compared
        // with them.
        m_lastPushed.clear();
        co_return true;
    }
    const QString folder = keptDataFolder();
    Json kept = co_await localDataToKeep();
    // Nothing has been altered yet, so backing out here leaves the data with its owner.
    if (!self || !stillSignedIn(identity))
        co_return false;
    const bool keptAside = co_await KeptAccountData::keep(folder, owner, std::move(kept));
    if (!self || !stillSignedIn(identity))
        co_return false;
    if (!keptAside) {
        qWarning().noquote() << "[Tesk][Cloud] the data of the account signed out could not be kept; nothing is synced";
        co_return false;
    }
    // From here on a change of user no longer stops the work, only the loss of the engine does:
    // half-way through, the data would match neither owner. The user is checked again at the very
    // end.
    co_await emptyOwners();
    if (!self)
        co_return false;
    std::optional<Json> own = co_await KeptAccountData::read(folder, identity.userId);
    if (!self)
        co_return false;
    // Must follow emptyOwners, which removes the inherited list. restoreKept then lifts the mark
    // from scopes that come back with the account's own data.
    for (const QString &scope : kLaterChangeWins)
        setInherited(scope, true);
    if (own) {
        co_await restoreKept(std::move(*own));
        if (!self)
            co_return false;
    }
    preferences().setString(kUserKey, identity.userId);
    m_lastPushed.clear();
    // The restore altered payloads, so their digests are taken anew; otherwise the next
    // notification would pass for a change by the user.
    for (const QString &scope : kLaterChangeWins) {
        co_await rememberMerged(scope);
        if (!self)
            co_return false;
    }
    // The stored copy is removed only after the owner id and the digests are written.
    if (own)
        co_await KeptAccountData::forget(folder, identity.userId);
    co_return bool(self) && stillSignedIn(identity);
}

// Collects three parts: the owners' payloads, the stored user lists and the sync records from the
// preferences. restoreKept reads the same three keys.
QCoro::Task<Json> CloudSyncEngine::localDataToKeep()
{
    QPointer<CloudSyncEngine> self(this);
    Json data = Json::object();
    Json scopes = Json::object();
    const QStringList order = m_order; // a registration meanwhile must not move the loop
    for (const QString &name : order) {
        const Scope scope = m_scopes.value(name);
        // A scope that cannot be emptied stays on the device for the next account, so it is not
        // kept aside.
        if (!scope.exportBuilder || !scope.reset)
            continue;
        PayloadBuilder build = co_await scope.exportBuilder();
        if (!self)
            co_return Json::object();
        Json payload = co_await runInWorker(std::move(build));
        if (!self)
            co_return Json::object();
        scopes[json::str(name)] = std::move(payload);
    }
    data["scopes"] = std::move(scopes);
    data["lists"] = userContent().storedLists();
    Json records = Json::object();
    for (const QString &prefix : kRecordPrefixes)
        for (const QString &key : preferences().keys(prefix))
            records[json::str(key)] = json::str(preferences().getString(key).value_or(QString()));
    // The records are plain strings, so the list is joined with line breaks and split again in
    // restoreKept: playback_lang and weather_places become one two-line string.
    if (preferences().contains(kInheritedKey))
        records[json::str(kInheritedKey)] =
                json::str(preferences().getStringList(kInheritedKey).value_or(QStringList()).join(QLatin1Char('\n')));
    data["sync"] = std::move(records);
    co_return data;
}

QCoro::Task<> CloudSyncEngine::emptyOwners()
{
    QPointer<CloudSyncEngine> self(this);
    const QStringList order = m_order;
    for (const QString &name : order) {
        const Reset reset = m_scopes.value(name).reset;
        if (!reset)
            continue;
        // While the name is set, onChanged ignores this owner's notifications, so emptying it is
        // not taken for the user deleting everything.
        m_applyingScope = name;
        co_await reset();
        if (!self)
            co_return;
    }
    m_applyingScope = userContentScopeName();
    co_await userContent().replaceStoredLists(Json::object());
    if (!self)
        co_return;
    m_applyingScope.clear();
    // These records describe the former owner's changes and uploads; left behind, they would date
    // the new account's data wrongly.
    for (const QString &prefix : kRecordPrefixes)
        for (const QString &key : preferences().keys(prefix))
            preferences().remove(key);
    preferences().remove(kInheritedKey);
}

QCoro::Task<> CloudSyncEngine::restoreKept(Json kept)
{
    QPointer<CloudSyncEngine> self(this);
    if (const auto scopes = kept.find("scopes"); scopes != kept.end() && scopes->is_object()) {
        for (auto it = scopes->begin(); it != scopes->end(); ++it) {
            const QString name = json::qstr(it.key());
            const Scope scope = m_scopes.value(name);
            // Matches the condition in localDataToKeep, except that apply is needed here instead
            // of an export.
            if (!scope.apply || !scope.reset)
                continue;
            m_applyingScope = name;
            try {
                // Passing true hands the kept payload over as the newer side, so the owner takes
                // it in preference to what it holds.
                co_await scope.apply(std::move(it.value()), true);
            } catch (const std::exception &error) {
                // A failing owner is logged and the remaining ones are still restored.
                qInfo().noquote() << "[Tesk][Cloud] kept data of" << name << "could not be restored:" << error.what();
            }
            if (!self)
                co_return;
        }
    }
    m_applyingScope = userContentScopeName();
    if (const auto lists = kept.find("lists"); lists != kept.end())
        co_await userContent().replaceStoredLists(std::move(*lists));
    if (!self)
        co_return;
    m_applyingScope.clear();
    QStringList stillInherited;
    if (const auto records = kept.find("sync"); records != kept.end() && records->is_object()) {
        for (auto it = records->begin(); it != records->end(); ++it) {
            const QString key = json::qstr(it.key());
            const QString value = it->is_string() ? json::qstr(it->get<std::string>()) : QString();
            // Held back rather than written, because the loop at the end decides the mark scope by
            // scope.
            if (key == kInheritedKey)
                stillInherited = value.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            else
                preferences().setString(key, value);
        }
    }
    // The account's own choices came back with its owners' data; the device settings
    // (not kept) stay as the last account left them, and the account's row decides.
    for (const QString &scope : kLaterChangeWins) {
        const Scope owner = m_scopes.value(scope);
        // The values were moved out above, but their keys are still in the object, so this test
        // holds.
        const bool restored = owner.apply && owner.reset && kept["scopes"].contains(scope.toStdString());
        if (restored) {
            // If the kept list names only playback_lang, a restored weather_places loses its mark
            // and may go up, while playback_lang stays held back.
            setInherited(scope, stillInherited.contains(scope));
        } else {
            // Without a recorded time changedAt gives the epoch, so the settings left by the last
            // account cannot outrank the new account's row.
            preferences().remove(kChangedPrefix + scope);
            preferences().remove(kTimePrefix + scope);
        }
    }
}

void CloudSyncEngine::forgetSession()
{
    // What was read, merged and waiting belongs to the session that ended (or to one
    // before the new one): the next account starts its own reads.
    m_debounce->stop();
    m_retry->stop();
    m_failedReads = 0;
    m_readDone = false;
    m_merged.clear();
    m_scopeReads.clear();
    m_dirty.clear();
}

qint64 CloudSyncEngine::retryDelayMs() const
{
    // The delay keeps its value after the timer fires, so the timer decides whether a wait is
    // pending.
    return m_retry->isActive() ? m_retryDelayMs : 0;
}

bool CloudSyncEngine::isInherited(const QString &scope) const
{
    return preferences().getStringList(kInheritedKey).value_or(QStringList()).contains(scope);
}

void CloudSyncEngine::setInherited(const QString &scope, bool inherited)
{
    QStringList scopes = preferences().getStringList(kInheritedKey).value_or(QStringList());
    // Without a change nothing is written to the preferences.
    if (scopes.contains(scope) == inherited)
        return;
    if (inherited)
        scopes << scope;
    else
        scopes.removeAll(scope);
    preferences().setStringList(kInheritedKey, scopes);
}

qint64 CloudSyncEngine::changedAt(const QString &scope) const
{
    return SyncTime::parseOrEpoch(preferences().getString(kChangedPrefix + scope).value_or(QString()));
}

// Reads the owners on the UI thread and returns a job that no longer depends on them for the two
// built-in kinds. Gives none for a scope that is not registered or has no export.
QCoro::Task<std::optional<CloudSyncEngine::PayloadBuilder>> CloudSyncEngine::payloadBuilderFor(QString scope) const
{
    if (scope == kAppSettings) {
        // These settings have no registered owner; the payload is put together from the language
        // and the account store.
        Json payload = Json::object();
        payload["appLocale"] = json::str(LanguageController::currentLocale());
        payload["use24h"] = account().use24h();
        co_return readyPayload(std::move(payload));
    }
    if (scope.startsWith(kUserContentPrefix)) {
        const QString full = scope.mid(kUserContentPrefix.size());
        co_return readyPayload(userContent().storedPayload(full == QLatin1String("default") ? QString() : full));
    }
    // A copy: a registration while the owner reads must not take the job from under it.
    const ExportBuilder exportBuilder = m_scopes.value(scope).exportBuilder;
    if (!exportBuilder)
        co_return std::nullopt;
    co_return co_await exportBuilder();
}

void CloudSyncEngine::onChanged(const QString &scope)
{
    // The owner being merged tells of the merge; any other change is the user's own,
    // made while a merge runs or not, and keeps its time.
    if (scope == m_applyingScope)
        return;
    // The time is taken now, because the digest may have to wait for the lock and a worker.
    if (isLaterChangeWinsScope(scope))
        detach(noteLocalChange(scope, Clock::instance().nowMicros()), "cloud sync change time");
    markDirty(scope);
    // A user-list scope just switched to: its row is read before anything of it goes up.
    if (scope.startsWith(kUserContentPrefix) && m_readDone && !m_merged.contains(scope) && !m_scopeReads.contains(scope)
        && scope != m_readingScope && canSync()) {
        // Before the first whole read is done nothing is queued here, as that read includes the
        // current user-list scope.
        m_scopeReads << scope;
        detach(pump(), "cloud sync scope read");
    }
}

// Decides by digest whether a notification changed anything, and records the time only if it did.
QCoro::Task<> CloudSyncEngine::noteLocalChange(QString scope, qint64 atMicros)
{
    QPointer<CloudSyncEngine> self(this);
    std::optional<PayloadBuilder> build = co_await payloadBuilderFor(scope);
    if (!self || !build)
        co_return;
    // Comparing and storing the digest spans a wait, so the lock keeps two detections, or one and
    // rememberMerged, from interleaving.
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
    // The time never moves back: with 200 stored, a change made at 150 that was handled late
    // updates the digest but leaves 200.
    if (atMicros > changedAt(scope))
        store.setString(kChangedPrefix + scope, SyncTime::format(atMicros));
    setInherited(scope, false); // changed by the account signed in now
}

// Stores the digest of the present payload without touching the change time, so that data from a
// merge or restore does not count as a local change.
QCoro::Task<> CloudSyncEngine::rememberMerged(QString scope)
{
    QPointer<CloudSyncEngine> self(this);
    std::optional<PayloadBuilder> build = co_await payloadBuilderFor(scope);
    if (!self || !build)
        co_return;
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
    // Changes made while signed out are not marked; the whole sync at the next sign-in uploads the
    // merged state.
    if (scope == m_applyingScope || !canSync())
        return;
    if (!m_dirty.contains(scope))
        m_dirty << scope;
    m_debounce->stop();
    // Each change restarts the wait: changes at 0 s and 4 s go up together at 10 s.
    m_debounce->start(kDebounceMs);
}

QCoro::Task<> CloudSyncEngine::syncNow()
{
    if (!canSync())
        co_return;
    // Set before looking at m_running, so a run in progress does another whole sync before it
    // ends.
    m_syncRequested = true;
    if (m_running) {
        // idle comes only when the queue is empty, so this request has been served by then.
        co_await qCoro(this, &CloudSyncEngine::idle);
        co_return;
    }
    co_await pump();
}

// The only place where runs are started. Whole syncs go first, then single reads, then uploads, so
// a scope just switched to is read before a waiting upload.
QCoro::Task<> CloudSyncEngine::pump()
{
    if (m_running)
        co_return;
    m_running = true;
    QPointer<CloudSyncEngine> self(this);
    while (m_syncRequested || m_pushRequested || !m_scopeReads.isEmpty()) {
        if (m_syncRequested) {
            // Cleared before the work starts, so a request arriving during it causes another round
            // instead of being lost.
            m_syncRequested = false;
            // A whole sync uploads as well, which covers an upload requested before it.
            m_pushRequested = false;
            m_scopeReads.clear(); // a whole read covers them
            co_await runSync();
        } else if (!m_scopeReads.isEmpty()) {
            co_await readScope(m_scopeReads.takeFirst());
        } else {
            m_pushRequested = false;
            co_await pushDirty();
        }
        if (!self)
            co_return;
    }
    // Cleared before the signal, so a receiver that asks for a new run is not turned away.
    m_running = false;
    emit idle();
}

// The current user lists and the app settings are included without registration, since their
// payloads are built here. With only watch_history registered, the result is the user lists,
// watch_history and app_settings.
QStringList CloudSyncEngine::syncedScopes() const
{
    QStringList scopes = {userContentScopeName()};
    for (const QString &scope : {kWatchHistory, kPlaybackLang, kWeatherPlaces, kAppSettings})
        if (scope == kAppSettings || m_scopes.contains(scope))
            scopes << scope;
    return scopes;
}

} // namespace tesk
