#pragma once

#include "profiles/cloud/backend_client.h"
#include "profiles/cloud/cloud_session.h"
#include "platform/async/async.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace tesk {

class AsyncMutex;

// What happened to the cloud session, told to everyone who follows it.
enum class CloudAuthEvent {
    initialSession, // a stored session was restored at start
    signedIn,
    signedOut,
    tokenRefreshed,
};

// The process-wide relay of the session's events: it outlives any one client, so
// followers (the sync engine) connect once.
class CloudAuthEvents : public QObject {
    Q_OBJECT
public:
    using SignOutStep = std::function<QCoro::Task<>()>;

    static CloudAuthEvents &instance();
    explicit CloudAuthEvents(QObject *parent) : QObject(parent) {}

    // Work that must run while the session still holds, before this device signs out
    // (the sync's last uploads): one step per owner, replaced by a later one of the same
    // owner, gone with the owner.
    void setSignOutStep(QObject *owner, SignOutStep step);
    // Runs the steps of the owners still alive, one after another.
    QCoro::Task<> runSignOutSteps();

signals:
    void authStateChanged(tesk::CloudAuthEvent event);

private:
    QList<std::pair<QPointer<QObject>, SignOutStep>> m_signOutSteps;
};

// The client of the backend with its session: restores the stored session at start
// (no request), keeps it in the secure store under "tesk_cloud_session_v1" (never in
// the preferences; without a secure store, for this process only), refreshes the
// access token within 60 seconds of its expiry and once after a 401, stores each
// rotated token, and signs out when the backend refuses a refresh.
// UI thread only.
class SupabaseClient : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kSessionKey = "tesk_cloud_session_v1";
    static constexpr qint64 kRefreshMarginSeconds = 60;

    SupabaseClient(BackendConfig config, QObject *parent);
    ~SupabaseClient() override;

    // Restores the stored session; reports `initialSession` when there is one.
    QCoro::Task<> start();

    const BackendClient &backend() const { return m_backend; }
    const std::optional<CloudSession> &session() const { return m_session; }
    QString userId() const { return m_session ? m_session->userId : QString(); }

    // Takes a new session (a sign-in), stores it and reports `signedIn`.
    QCoro::Task<> adoptSession(CloudSession session);
    // Forgets the session here (the record deleted) and reports `signedOut`.
    QCoro::Task<> clearSession();

    // Runs a call that needs the access token of `userId`'s session: none when that
    // user is not signed in (any more) or no valid token could be had.
    using TokenCall = std::function<QCoro::Task<BackendAnswer>(QString accessToken)>;
    QCoro::Task<std::optional<BackendAnswer>> authorized(QString userId, TokenCall call);

private:
    // Refreshes the session of generation `generation`; true when a usable token is now held.
    QCoro::Task<bool> refresh(Generation::Token generation);
    QCoro::Task<bool> runRefresh(Generation::Token generation);
    // Writes (or removes) the record of the session held at the time of the write.
    QCoro::Task<> persist();
    void announce(CloudAuthEvent event);

    BackendClient m_backend;
    std::optional<CloudSession> m_session;
    Generation m_generation; // raised by every sign-in and sign-out
    SingleFlight<bool> m_refreshing;
    std::unique_ptr<AsyncMutex> m_storeLock; // a pointer: moc cannot read its header
    bool m_storeUnavailable = false;
};

} // namespace tesk
