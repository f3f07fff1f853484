#pragma once

#include "core/platform/json.h"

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
class TeskAccountProvider;
class UserContentStateRepository;

// Keeps the signed-in user's state in step with the backend's table "user_sync", one
// row per (user, scope): the user lists of the current profile and playlist
// ("user_content." + full scope, "default" when empty), "watch_history",
// "playback_lang", "weather_places" and "app_settings". Local changes go up six quiet
// seconds after the last one; at sign-in and at start the rows are downloaded, merged
// into their owners and the merged state uploaded.
//
// Rules beyond the plain round trip:
// - Later change wins for "playback_lang", "weather_places" and "app_settings": the
//   preference "tesk.sync.changed." + scope holds the time of the last local change
//   (a notification that changed the payload, signed in or not, never while merging),
//   or the time of a newer row merged; it is sent as "updated_at", and a row is newer
//   only after it.
// - "tesk.sync.ts." + scope, the text sent, is written once the backend accepted it
//   (and `lastPushed` only when that write landed); "tesk.sync.uid" says whose times
//   these are, and another user starts from none.
// - One sync or upload runs at a time; a request meanwhile runs once afterwards.
// - Work begun for one user never touches another's rows (re-checked after each wait).
// - List ids that hold credentials stay on this device.
//
// Owners above this library (watch history, playback languages, weather) join with
// registerScope from the application library. UI thread only; payloads are built,
// encoded, compared and read on worker threads.
class CloudSyncEngine : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDebounceMs = 6000;

    using ExportPayload = std::function<Json()>;
    // A large payload is built on a worker thread: `ExportBuilder` takes what it needs
    // on the UI thread (cheap copies) and returns the job that builds it.
    using PayloadBuilder = std::function<Json()>;
    using ExportBuilder = std::function<PayloadBuilder()>;
    using ApplyRemote = std::function<QCoro::Task<>(Json payload, bool remoteIsNewer)>;
    // Wires the owner's change notification to `notify`.
    using ChangeSource = std::function<void(std::function<void()> notify)>;

    // The collaborators; null members are the process-wide ones (tests plug their own).
    struct Services {
        UserContentStateRepository *userContent = nullptr;
        TeskAccountProvider *account = nullptr;
        Preferences *preferences = nullptr;
        // The root's language controller (none before the root exists).
        std::function<LanguageController *()> language;
    };

    static CloudSyncEngine &instance();
    explicit CloudSyncEngine(Services services, QObject *parent = nullptr);
    ~CloudSyncEngine() override;

    void registerScope(QString name, ExportPayload exportPayload, ApplyRemote apply, ChangeSource changed);
    void registerWorkerBuiltScope(QString name, ExportBuilder exportBuilder, ApplyRemote apply, ChangeSource changed);

    // Wires the change sources and the session's events; syncs a restored session.
    QCoro::Task<> initialize();
    bool isInitialized() const { return m_initialized; }

    // Download, merge, upload everything; completes when that run has ended. Nothing
    // when nobody is signed in.
    QCoro::Task<> syncNow();
    // A change of `scope`: uploaded after six quiet seconds while signed in.
    void markDirty(const QString &scope);

    bool canSync() const;
    bool isBusy() const { return m_running; }
    QStringList dirtyScopes() const { return m_dirty; }
    QString userContentScopeName() const;
    static QString userContentScopeName(const QString &fullScope);
    static bool isLaterChangeWinsScope(const QString &scope);

signals:
    // After every sync or upload run, once nothing more is queued.
    void idle();

private:
    struct Scope {
        ExportBuilder exportBuilder;
        ApplyRemote apply;
        ChangeSource changed;
    };
    struct Identity {
        QPointer<SupabaseClient> client;
        QString userId;
    };

    QCoro::Task<> pump();
    QCoro::Task<> runSync();
    QCoro::Task<> pushDirty();
    QCoro::Task<bool> pushScope(QString scope, Identity identity);
    QCoro::Task<> applyRow(QString scope, Json payload, qint64 updatedAtMicros);
    QCoro::Task<> applyAppSettings(Json payload);
    // Still the same user signed in as when the work began.
    bool stillSignedIn(const Identity &identity) const;
    std::optional<Identity> currentIdentity() const;
    void adoptUser(const QString &userId);

    // Local-change detection of the later-change-wins scopes.
    void onChanged(const QString &scope);
    QCoro::Task<> noteLocalChange(QString scope, qint64 atMicros);
    QCoro::Task<> rememberMerged(QString scope);
    qint64 changedAt(const QString &scope) const;

    // The job that builds the scope's payload (run it on a worker thread).
    std::optional<PayloadBuilder> payloadBuilderFor(const QString &scope) const;
    void wireScope(const QString &name, const Scope &scope);
    void wireBuiltInScopes();

    Preferences &preferences() const;
    UserContentStateRepository &userContent() const;
    TeskAccountProvider &account() const;

    Services m_services;
    QHash<QString, Scope> m_scopes;
    QStringList m_order; // registered scope names in order
    bool m_initialized = false;
    bool m_applying = false;
    bool m_running = false;
    bool m_syncRequested = false;
    bool m_pushRequested = false;
    ClockTimer *m_debounce = nullptr;
    QStringList m_dirty;
    QHash<QString, QByteArray> m_lastPushed;
    std::unique_ptr<AsyncMutex> m_detecting; // a pointer: moc cannot read its header
};

} // namespace tesk
