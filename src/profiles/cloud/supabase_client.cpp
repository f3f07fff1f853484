/*
 * Keeps the signed-in session in memory, mirrors it to the secure store and lends its access token
 * to backend calls. A session enters through start() or adoptSession() and leaves through
 * clearSession(), and each of these advances m_generation. Work that waits takes the generation
 * first and drops its result if it has moved on. A token refresh leaves the generation alone, so
 * calls under way stay valid. Listeners hear of changes through the process-wide CloudAuthEvents.
 */
#include "profiles/cloud/supabase_client.h"

#include "platform/async/async_mutex.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"

#include <QDebug>

namespace tesk {

namespace {

// Whole seconds, rounded down (1999 ms gives 1), to compare with the session's expiresAt.
qint64 nowSeconds()
{
    return Clock::instance().nowMs() / 1000;
}

} // namespace

CloudAuthEvents &CloudAuthEvents::instance()
{
    // Allocated once and not deleted, so objects torn down late at exit can still reach it.
    static CloudAuthEvents *events = new CloudAuthEvents(nullptr);
    return *events;
}

void CloudAuthEvents::setSignOutStep(QObject *owner, SignOutStep step)
{
    // An owner has one step at most: setting a new one replaces the old, and an empty step just
    // removes it. Entries of destroyed owners go at the same time.
    m_signOutSteps.removeIf([owner](const auto &entry) { return !entry.first || entry.first == owner; });
    if (step)
        m_signOutSteps.append({QPointer<QObject>(owner), std::move(step)});
}

QCoro::Task<> CloudAuthEvents::runSignOutSteps()
{
    // Works on a copy, since steps may be set or removed while one is awaited. An owner destroyed
    // by then is skipped when its turn comes.
    const QList<std::pair<QPointer<QObject>, SignOutStep>> steps = m_signOutSteps;
    for (const auto &[owner, step] : steps) {
        if (owner)
            co_await step();
    }
}

SupabaseClient::SupabaseClient(BackendConfig config, QObject *parent)
    : QObject(parent), m_backend(std::move(config)), m_storeLock(std::make_unique<AsyncMutex>())
{
}

SupabaseClient::~SupabaseClient() = default;

void SupabaseClient::announce(CloudAuthEvent event)
{
    emit CloudAuthEvents::instance().authStateChanged(event);
}

QCoro::Task<> SupabaseClient::start()
{
    QPointer<SupabaseClient> self(this);
    const Generation::Token generation = m_generation.current();
    const SecureStoreResult stored = co_await SecureStore::instance().read(QString::fromLatin1(kSessionKey));
    // A sign-in or sign-out during the read wins over the stored record.
    if (!self || !m_generation.isCurrent(generation))
        co_return;
    if (stored.status == SecureStoreResult::Status::Unavailable)
        m_storeUnavailable = true;
    if (!stored.ok())
        co_return;
    std::optional<CloudSession> session = CloudSession::fromRecord(stored.value);
    if (!session) {
        qWarning().noquote() << "[Tesk][Cloud] the stored session is unreadable; signed out";
        // With no session in memory, persist() removes the unreadable record, so the next start
        // does not meet it again.
        detach(persist(), "cloud session record");
        co_return;
    }
    m_session = std::move(session);
    m_generation.next();
    announce(CloudAuthEvent::initialSession);
}

QCoro::Task<> SupabaseClient::adoptSession(CloudSession session)
{
    m_session = std::move(session);
    m_generation.next();
    co_await persist();
    announce(CloudAuthEvent::signedIn);
}

QCoro::Task<> SupabaseClient::clearSession()
{
    const bool hadSession = m_session.has_value();
    m_session.reset();
    // Advanced before the store is touched, so answers still on their way for the old session are
    // already void during that wait.
    m_generation.next();
    co_await persist();
    if (hadSession)
        announce(CloudAuthEvent::signedOut);
}

QCoro::Task<> SupabaseClient::persist()
{
    QPointer<SupabaseClient> self(this);
    AsyncMutex::Guard guard = co_await m_storeLock->lock();
    if (!self)
        co_return;
    // The state at the time of the write: a later change writes again after this one.
    const QString key = QString::fromLatin1(kSessionKey);
    SecureStoreResult result = m_session ? co_await SecureStore::instance().write(key, m_session->toRecord())
                                         : co_await SecureStore::instance().remove(key);
    if (!self)
        co_return;
    if (result.status == SecureStoreResult::Status::Unavailable) {
        if (!m_storeUnavailable)
            qWarning().noquote() << "[Tesk][Cloud] no secure store: the session lasts for this process only";
        // NotFound is no failure: removing a record that does not exist leaves the store as
        // wanted.
        m_storeUnavailable = true;
    } else if (!result.ok() && result.status != SecureStoreResult::Status::NotFound) {
        qWarning().noquote() << "[Tesk][Cloud] the session record could not be written:" << result.error;
    }
}

QCoro::Task<bool> SupabaseClient::refresh(Generation::Token generation)
{
    QPointer<SupabaseClient> self(this);
    auto run = [self, generation]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await self->runRefresh(generation);
    };
    const bool refreshed = co_await m_refreshing.run(std::move(run));
    // Checked against the caller's own generation, as the account may have changed while the
    // refresh ran.
    co_return refreshed && self && m_generation.isCurrent(generation) && m_session.has_value();
}

QCoro::Task<bool> SupabaseClient::runRefresh(Generation::Token generation)
{
    QPointer<SupabaseClient> self(this);
    if (!m_session || !m_generation.isCurrent(generation))
        co_return false;
    // A copy, because m_session may be replaced during the request while the old token and user id
    // are still needed.
    const CloudSession before = *m_session;
    const BackendAnswer answer = co_await m_backend.refresh(before.refreshToken);
    // A sign-out or another sign-in meanwhile: this answer belongs to a session that is gone.
    if (!self || !m_generation.isCurrent(generation) || !m_session)
        co_return false;
    if (answer.isSuccess()) {
        const std::optional<Json> body = answer.json();
        std::optional<CloudSession> next = body ? CloudSession::fromAnswer(*body, nowSeconds()) : std::nullopt;
        // An answer for a different user is not adopted. One without an email keeps the known
        // address.
        if (next && next->userId == before.userId) {
            if (next->email.isEmpty())
                next->email = before.email;
            m_session = std::move(next);
            co_await persist();
            if (!self)
                co_return false;
            announce(CloudAuthEvent::tokenRefreshed);
            co_return m_generation.isCurrent(generation);
        }
    }
    // Only a refusal by the backend ends the session; after any other failure it stays and a later
    // call can try again.
    if (answer.isRefusal()) {
        qInfo().noquote() << "[Tesk][Cloud] the backend refused the session; signed out";
        co_await clearSession();
    }
    co_return false;
}

QCoro::Task<std::optional<BackendAnswer>> SupabaseClient::authorized(QString userId, TokenCall call)
{
    QPointer<SupabaseClient> self(this);
    if (!m_session || m_session->userId != userId)
        co_return std::nullopt;
    const Generation::Token generation = m_generation.current();
    // Refreshes ahead of expiry: with expiresAt at 1000 and a margin of, say, 60, calls from 940
    // on refresh first.
    if (nowSeconds() >= m_session->expiresAt - kRefreshMarginSeconds) {
        const bool refreshed = co_await refresh(generation);
        if (!self || !refreshed)
            co_return std::nullopt;
    }
    QString token = m_session->accessToken;
    BackendAnswer answer = co_await call(token);
    if (!self || !m_generation.isCurrent(generation) || !m_session)
        co_return std::nullopt;
    if (answer.status() != 401)
        co_return answer;
    // Refused as unauthorised: one refresh (unless another call refreshed already) and one more try.
    if (m_session->accessToken == token) {
        const bool refreshed = co_await refresh(generation);
        if (!self || !refreshed)
            co_return std::nullopt;
    }
    token = m_session->accessToken;
    // The last attempt: a second 401 goes back to the caller as an ordinary answer.
    answer = co_await call(token);
    if (!self || !m_generation.isCurrent(generation))
        co_return std::nullopt;
    co_return answer;
}

} // namespace tesk
