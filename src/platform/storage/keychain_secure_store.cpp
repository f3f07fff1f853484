#include "platform/storage/keychain_secure_store.h"

#include "build_settings.h"
#include "platform/async/signal_wait.h"

#include <qt6keychain/keychain.h>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
#define TESK_SECRET_SERVICE_OVER_DBUS 1
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

#include <atomic>
#include <memory>

namespace tesk {

namespace {
using Status = SecureStoreResult::Status;

const QString kUnavailableText = QStringLiteral(
    "no secret service is available; secrets are never kept in the clear, so a keyring such as GNOME Keyring or "
    "KWallet is needed");

const QString kClosingText = QStringLiteral("secret service: the program is closing");

// Later, from the event loop; at once when the application is going and no event loop
// will run again (a job left unanswered at exit is released with the read that waited).
struct DeleteLater {
    void operator()(QObject *object) const
    {
        if (applicationEnding())
            delete object;
        else
            object->deleteLater();
    }
};
template <typename J>
using JobPtr = std::unique_ptr<J, DeleteLater>;

template <typename J>
JobPtr<J> makeJob(const QString &service, const QString &key)
{
    JobPtr<J> job(new J(service));
    job->setKey(key);
    // The job is awaited and released by us, not deleted behind our back.
    job->setAutoDelete(false);
    // Secrets never go to QtKeychain's plaintext settings file, whatever the build allows.
    job->setInsecureFallback(false);
    return job;
}

#ifdef TESK_SECRET_SERVICE_OVER_DBUS
QCoro::Task<QStringList> busNames(QDBusConnection bus, QString method)
{
    QDBusPendingCallWatcher watcher(bus.interface()->asyncCall(method));
    const bool answered = co_await signalUnlessEnding(&watcher, &QDBusPendingCallWatcher::finished);
    if (!answered)
        co_return QStringList();
    const QDBusPendingReply<QStringList> reply = watcher;
    co_return reply.isValid() ? reply.value() : QStringList();
}

// Whether a Secret Service or KWallet is running or can be started on the session
// bus. The Secret Service client reports a missing bus or service as a plain
// error, so this tells "no service at all" from "the service failed".
QCoro::Task<bool> secretServiceOnBus()
{
    // Without an address the bus library would try to launch a bus of its own.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        co_return false;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        co_return false;
    static const QStringList kServices = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd5"),
                                          QStringLiteral("org.kde.kwalletd6")};
    const QStringList running = co_await busNames(bus, QStringLiteral("ListNames"));
    const QStringList startable = co_await busNames(bus, QStringLiteral("ListActivatableNames"));
    for (const QString &service : kServices)
        if (running.contains(service) || startable.contains(service))
            co_return true;
    co_return false;
}
#endif

// Starts the job, waits for it and maps its outcome. `value` is filled for reads. A job
// that has not answered when the program closes fails then: its answer would never be
// delivered, and the waits above it (a playlist load) must end with the program.
QCoro::Task<SecureStoreResult> runJob(QKeychain::Job *job)
{
    if (applicationEnding())
        co_return SecureStoreResult::failure(Status::Failed, kClosingText);
    job->start(); // queued: `finished` cannot come before we wait for it
    const bool finished = co_await signalUnlessEnding(job, &QKeychain::Job::finished);
    if (!finished)
        co_return SecureStoreResult::failure(Status::Failed, kClosingText);

    switch (job->error()) {
    case QKeychain::NoError:
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            co_return SecureStoreResult::success(read->textData());
        co_return SecureStoreResult::success();
    case QKeychain::EntryNotFound:
        co_return SecureStoreResult::notFound();
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        co_return SecureStoreResult::failure(Status::Unavailable, kUnavailableText);
    default:
        break;
    }
    // QtKeychain's error texts describe the service, never the data.
    const QString error = QStringLiteral("secret service: ") + job->errorString();
#ifdef TESK_SECRET_SERVICE_OVER_DBUS
    const bool serviceOnBus = co_await secretServiceOnBus();
    if (!serviceOnBus)
        co_return SecureStoreResult::failure(Status::Unavailable, kUnavailableText + QStringLiteral(" (") + error + u')');
#endif
    co_return SecureStoreResult::failure(Status::Failed, error);
}
} // namespace

KeychainEntries::KeychainEntries(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<SecureStoreResult> KeychainEntries::readEntry(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_return co_await runJob(job.get());
}

QCoro::Task<SecureStoreResult> KeychainEntries::writeEntry(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_return co_await runJob(job.get());
}

QCoro::Task<SecureStoreResult> KeychainEntries::removeEntry(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_return co_await runJob(job.get());
}

QString KeychainSecureStore::defaultService()
{
    return QStringLiteral(TESK_SECURE_STORE_SERVICE);
}

KeychainSecureStore::KeychainSecureStore(QString service)
    : ChunkedSecureStore(std::make_unique<KeychainEntries>(std::move(service)))
{
}

// --- Process-wide instance ------------------------------------------------------

namespace {
std::atomic<SecureStore *> g_secureStoreOverride{nullptr};
} // namespace

SecureStore &SecureStore::instance()
{
    if (SecureStore *override = g_secureStoreOverride.load(std::memory_order_acquire))
        return *override;
    static KeychainSecureStore store;
    return store;
}

void SecureStore::setInstance(SecureStore *store)
{
    g_secureStoreOverride.store(store, std::memory_order_release);
}

} // namespace tesk
