#pragma once

#include "profiles/cloud/cloud_sync_rows.h"
#include "platform/json/json.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace tesk {

class AsyncMutex;

class ClockTimer;
class LanguageController;
class Preferences;
class SupabaseClient;
class PlaylistAccountStore;
class UserContentStateRepository;

// Keeps the signed-in user's state in step with the backend's table "user_sync", one
// row per (user, scope): the user lists of the current profile and playlist
// ("user_content." + full scope, "default" when empty), "watch_history",
// "playback_lang", "weather_places" and "app_settings". Local changes go up six quiet
// seconds after the last one; at sign-in and at start the rows are downloaded, merged
// into their owners and the merged state uploaded.
//
// Rules beyond the plain round trip:
// - A scope's row is written only after this process has read and merged it for the
//   signed-in user: at sign-in and start (all rows), after a switch to another
//   user-list scope (that scope's row, read before anything of it goes up), and again
//   after any failed read. A failed read is retried after 6 s, then 12, 24, ... up to
//   `kMaxRetryMs`; the scopes wait meanwhile (their changes stay marked).
// - Later change wins for "playback_lang", "weather_places" and "app_settings": the
//   preference "tesk.sync.changed." + scope holds the time of the last local change
//   (a notification that changed the payload, signed in or not; one that arrives
//   while another scope's row is being merged keeps its own time), or the time of a
//   newer row merged; it is sent as "updated_at", and a row is newer only after it.
// - "tesk.sync.ts." + scope, the text sent, is written once the backend accepted it
//   (and `lastPushed` only when that write landed).
// - The local data belongs to one account, "tesk.sync.uid" (the first to sign in on
//   this device). Signing out keeps it and its changes: the changes waiting for upload
//   go up first, for at most `kSignOutWaitMs`. When another account signs in, the
//   owner's data is kept aside (KeptAccountData) and the owners emptied, the new
//   account's own data kept earlier comes back, and its rows are merged: nothing of one
//   account goes up to another. The later-change-wins scopes, device settings not
//   emptied, go up for the new account only after it changed them here or one of its
//   rows was merged ("tesk.sync.inherited").
// - One sync or upload runs at a time; a request meanwhile runs once afterwards.
// - Work begun for one user never touches another's rows (re-checked after each wait).
// - List ids and addresses that hold credentials stay on this device.
//
// Owners above this library (watch history, playback languages, weather) join with
// registerScope from the application library. UI thread only; payloads are built,
// encoded, compared and read on worker threads.
class CloudSyncEngine : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDebounceMs = 6000;
    static constexpr qint64 kMaxRetryMs = 6000 * 64;
    static constexpr qint64 kSignOutWaitMs = 5000;

    using ExportPayload = std::function<Json()>;
    // A large payload is built on a worker thread: `ExportBuilder` takes what it needs
    // on the UI thread (cheap copies) and gives the job that builds it, once the owner
    // holds all of its data (an owner whose store could not be read reads it first).
    using PayloadBuilder = std::function<Json()>;
    using ExportBuilder = std::function<QCoro::Task<PayloadBuilder>()>;
    using ApplyRemote = std::function<QCoro::Task<>(Json payload, bool remoteIsNewer)>;
    // Wires the owner's change notification to `notify`.
    using ChangeSource = std::function<void(std::function<void()> notify)>;
    // Empties the owner (another account's data is about to come in).
    using Reset = std::function<QCoro::Task<>()>;

    // The collaborators; null members are the process-wide ones (tests plug their own).
    struct Services {
        UserContentStateRepository *userContent = nullptr;
        PlaylistAccountStore *account = nullptr;
        Preferences *preferences = nullptr;
        // The root's language controller (none before the root exists).
        std::function<LanguageController *()> language;
        // Where another account's data is kept; empty: beside the preferences.
        QString keptDataFolder;
    };

    static CloudSyncEngine &instance();
    explicit CloudSyncEngine(Services services, QObject *parent = nullptr);
    ~CloudSyncEngine() override;

    void registerScope(QString name, ExportPayload exportPayload, ApplyRemote apply, ChangeSource changed, Reset reset);
    void registerWorkerBuiltScope(QString name, ExportBuilder exportBuilder, ApplyRemote apply, ChangeSource changed,
                                  Reset reset);

    // Wires the change sources and the session's events; syncs a restored session.
    QCoro::Task<> initialize();
    bool isInitialized() const { return m_initialized; }

    // Download, merge, upload everything; completes when that run has ended. Nothing
    // when nobody is signed in.
    QCoro::Task<> syncNow();
    // A change of `scope`: uploaded after six quiet seconds while signed in.
    void markDirty(const QString &scope);
    // Before this device's session ends: the changes waiting for upload go up now,
    // waiting at most `kSignOutWaitMs`; what did not go up stays with the local data.
    QCoro::Task<> uploadBeforeSignOut();

    bool canSync() const;
    bool isBusy() const { return m_running; }
    QStringList dirtyScopes() const { return m_dirty; }
    // The row was read and merged for the signed-in user in this process.
    bool isMerged(const QString &scope) const { return m_merged.contains(scope); }
    // The wait set before the next read after failed ones; 0 when none is waiting.
    qint64 retryDelayMs() const;
    QString userContentScopeName() const;
    static QString userContentScopeName(const QString &fullScope);
    static bool isLaterChangeWinsScope(const QString &scope);

signals:
    // After every sync or upload run, once nothing more is queued.
    void idle();
    // The wait before a sign-out is over (uploaded, or the bound passed).
    void signOutWaitOver();

private:
    struct Scope {
        ExportBuilder exportBuilder;
        ApplyRemote apply;
        ChangeSource changed;
        Reset reset;
    };
    struct Identity {
        QPointer<SupabaseClient> client;
        QString userId;
    };

    QCoro::Task<> pump();
    QCoro::Task<> runSync();
    // Reads and merges the row of one user-list scope.
    QCoro::Task<> readScope(QString scope);
    // The rows of the signed-in user (of one scope when `scope` is given); none when
    // the read failed (a retry is then scheduled).
    QCoro::Task<std::optional<std::vector<CloudSyncRows::Row>>> readRows(Identity identity, QString scope);
    void readFailed();
    // The scopes whose rows a sync reads, merges and uploads.
    QStringList syncedScopes() const;
    QCoro::Task<> pushDirty();
    QCoro::Task<bool> pushScope(QString scope, Identity identity);
    QCoro::Task<> applyRow(QString scope, Json payload, qint64 updatedAtMicros);
    QCoro::Task<> applyAppSettings(Json payload);
    // Still the same user signed in as when the work began.
    bool stillSignedIn(const Identity &identity) const;
    std::optional<Identity> currentIdentity() const;
    // Makes the local data `identity`'s: another owner's is kept aside and the new
    // account's own comes back. False when that could not be done (nothing is synced).
    QCoro::Task<bool> takeLocalData(Identity identity);
    QCoro::Task<Json> localDataToKeep();
    QCoro::Task<> emptyOwners();
    QCoro::Task<> restoreKept(Json kept);
    QString keptDataFolder() const;
    void forgetSession();

    // Local-change detection of the later-change-wins scopes.
    void onChanged(const QString &scope);
    QCoro::Task<> noteLocalChange(QString scope, qint64 atMicros);
    QCoro::Task<> rememberMerged(QString scope);
    qint64 changedAt(const QString &scope) const;
    bool isInherited(const QString &scope) const;
    void setInherited(const QString &scope, bool inherited);

    // The job that builds the scope's payload (run it on a worker thread).
    QCoro::Task<std::optional<PayloadBuilder>> payloadBuilderFor(QString scope) const;
    void wireScope(const QString &name, const Scope &scope);
    void wireBuiltInScopes();

    Preferences &preferences() const;
    UserContentStateRepository &userContent() const;
    PlaylistAccountStore &account() const;

    Services m_services;
    QHash<QString, Scope> m_scopes;
    QStringList m_order; // registered scope names in order
    bool m_initialized = false;
    // The scope whose row is being merged: its owner's notifications meanwhile are the merge's.
    QString m_applyingScope;
    bool m_running = false;
    bool m_syncRequested = false;
    bool m_pushRequested = false;
    ClockTimer *m_debounce = nullptr;
    ClockTimer *m_retry = nullptr;
    int m_failedReads = 0;
    qint64 m_retryDelayMs = 0;
    bool m_readDone = false; // all rows read and merged for the signed-in user
    QSet<QString> m_merged;
    QStringList m_scopeReads; // user-list scopes waiting for their read
    QString m_readingScope;   // the one being read
    QStringList m_dirty;
    QHash<QString, QByteArray> m_lastPushed;
    std::unique_ptr<AsyncMutex> m_detecting; // a pointer: moc cannot read its header
};

} // namespace tesk
