/*
 * Downloads an update package, checks it against its published SHA-256 and hands its path to the
 * platform's installer channel. downloadAndInstall() is the way in: it asks for permission, runs
 * download() and moves the state through downloading to installing, or to noPermission or error.
 * download() streams the body into a PackageSink and answers with a failure text, or nullopt when
 * the package passed its checks. Both look at a QPointer after waiting, since the installer may be
 * gone by then. After a successful hand-over the state stays at installing, which blocks another
 * download until reset().
 */
#include "settings/update/apk_installer.h"

#include "platform/debug/perf_log.h"
#include "content/network/http_request.h"
#include "content/network/web_address.h"
#include "platform/channels/platform_channels.h"
#include "content/security/credential_masker.h"
#include "settings/update/package_sink.h"

#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>

namespace tesk {

namespace {

const QString kPackageName = QStringLiteral("tesk_update.apk");

// How one download went, shared by the stream's callbacks.
struct DownloadProgress {
    // Stays 0 until a response head has arrived.
    int status = 0;
    // -1 while the size is unknown.
    qint64 length = -1;
    qint64 received = 0;
    bool overCap = false;
    bool writeFailed = false;
};

QString networkFailureText(HttpRequest::Failure failure, const QString &host)
{
    switch (failure) {
    case HttpRequest::Failure::TimedOut:
        // The 30 s is fixed text, not computed from kIdleMs.
        return QStringLiteral("sin respuesta de %1 durante 30 s").arg(host);
    case HttpRequest::Failure::Tls:
        return QStringLiteral("conexión no segura con %1").arg(host);
    case HttpRequest::Failure::BadAddress:
        return QStringLiteral("dirección del paquete no válida");
    default:
        return QStringLiteral("la conexión con %1 se cortó").arg(host);
    }
}

} // namespace

ApkInstaller &ApkInstaller::instance()
{
    static ApkInstaller *installer = new ApkInstaller(nullptr);
    return *installer;
}

ApkInstaller *ApkInstaller::create(QQmlEngine *, QJSEngine *)
{
    // The QML engine would otherwise own the singleton and delete the object that instance() keeps
    // handing out.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

ApkInstaller::ApkInstaller(QObject *parent) : QObject(parent) {}

ApkInstaller::~ApkInstaller() = default;

std::optional<int> ApkInstaller::percent() const
{
    // A negative progress stands for an unknown size and has no percentage; 0.426 gives 43.
    if (m_progress < 0)
        return std::nullopt;
    return int(std::lround(m_progress * 100));
}

QVariant ApkInstaller::percentValue() const
{
    const std::optional<int> whole = percent();
    return whole ? QVariant(*whole) : QVariant();
}

// Leaving out the progress keeps the last value, while leaving out the error clears it.
void ApkInstaller::set(InstallerState state, std::optional<double> progress, std::optional<QString> error)
{
    m_state = state;
    if (progress)
        m_progress = *progress;
    m_error = std::move(error);
    emit changed();
}

bool ApkInstaller::askBool(const char *method)
{
    const ChannelReply reply = PlatformChannels::instance().invoke(QString::fromLatin1(channels::kInstaller),
                                                                   QString::fromLatin1(method));
    // A failed call or a reply that is not a bool counts as a no.
    return reply.ok() && reply.value.typeId() == QMetaType::Bool && reply.value.toBool();
}

bool ApkInstaller::installerAnswers()
{
    return PlatformChannels::instance().hasHandler(QString::fromLatin1(channels::kInstaller));
}

QCoro::Task<bool> ApkInstaller::canUpdateSilently()
{
    co_return askBool("canUpdateSilently");
}

QCoro::Task<bool> ApkInstaller::canInstall()
{
    co_return askBool("canInstall");
}

QCoro::Task<> ApkInstaller::openInstallPermissionSettings()
{
    askBool("openInstallPermission");
    co_return;
}

void ApkInstaller::reset()
{
    set(InstallerState::idle, 0.0);
}

QCoro::Task<bool> ApkInstaller::downloadAndInstall(QString url, QString sha256)
{
    if (m_state == InstallerState::downloading || m_state == InstallerState::installing)
        co_return false;
    QPointer<ApkInstaller> self(this);
    const bool allowed = co_await canInstall();
    if (!self)
        co_return false;
    if (!allowed) {
        set(InstallerState::noPermission);
        co_return false;
    }
    set(InstallerState::downloading, 0.0);
    std::optional<QString> failure = co_await download(std::move(url), std::move(sha256));
    if (!self)
        co_return false;
    if (!failure) {
        set(InstallerState::installing, 1.0);
        QVariantMap arguments;
        arguments.insert(QStringLiteral("path"), m_packagePath);
        const ChannelReply reply = PlatformChannels::instance().invoke(QString::fromLatin1(channels::kInstaller),
                                                                       QStringLiteral("install"), {arguments});
        // Only a true from the channel ends in success; the folder is then kept, because the
        // installer has been given a path inside it.
        if (reply.ok() && reply.value.typeId() == QMetaType::Bool && reply.value.toBool())
            co_return true;
        failure = QStringLiteral("el instalador no se abrió");
    }
    PerfLog::_emit(QStringLiteral("UPDATE FALLO: ") + *failure);
    m_folder.reset(); // the partial or rejected package goes with its folder
    set(InstallerState::error, 0.0, *failure);
    co_return false;
}

QCoro::Task<std::optional<QString>> ApkInstaller::download(QString url, QString sha256)
{
    QPointer<ApkInstaller> self(this);
    const QString host = CredentialMasker::maskUrl(url);
    if (!WebAddress::isSecureOrLoopback(QUrl(url.trimmed(), QUrl::StrictMode)))
        co_return QStringLiteral("el paquete no se ofrece por una conexión segura (%1)").arg(host);

    // A fresh private folder each time; the previous attempt's goes first.
    m_folder.reset();
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tesk_update-XXXXXX"));
    if (!folder->isValid())
        co_return QStringLiteral("no se pudo crear la carpeta de la descarga");
    // Only the owner can list, change or enter the folder that holds the package.
    QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_packagePath = folder->path() + QLatin1Char('/') + kPackageName;
    m_folder = std::move(folder);

    // The sink and the progress are shared with the stream's callbacks, so they live as long as
    // either side still needs them.
    auto sink = std::make_shared<PackageSink>(m_packagePath);
    auto progress = std::make_shared<DownloadProgress>();
    const qint64 cap = m_maxBytes;
    HttpRequest::Options options;
    options.timeouts.connectMs = kConnectMs;
    options.timeouts.responseMs = kIdleMs;
    options.maxBodyBytes = cap;
    options.stream.idleMs = kIdleMs;
    options.stream.onHead = [progress](int status, qint64 length) {
        progress->status = status;
        progress->length = length;
    };
    options.stream.onPiece = [self, progress, sink, cap](QByteArray piece) {
        if (progress->status != 200)
            return false;
        // A declared size above the cap stops at the first piece, before anything is written; an
        // undeclared one (-1) passes here and is left to maxBodyBytes.
        if (progress->length > cap) {
            progress->overCap = true;
            return false;
        }
        progress->received += piece.size();
        if (!sink->push(std::move(piece))) {
            progress->writeFailed = true;
            return false;
        }
        if (!self)
            return true;
        if (progress->length > 0) {
            const double fraction = double(progress->received) / double(progress->length);
            // Reports steps of at least one percentage point: starting from 0 of 50,000,000 bytes,
            // 400,000 (0.008) say nothing and 600,000 (0.012) emit changed().
            if (std::abs(fraction - self->m_progress) >= 0.01)
                self->set(InstallerState::downloading, fraction);
        } else if (self->m_progress >= 0) {
            // No usable size: the first piece switches from 0.0 to -1.0, and the test above keeps
            // later pieces from emitting again.
            self->set(InstallerState::downloading, -1.0);
        }
        return true;
    };
    QMap<QString, QString> headers;
    headers.insert(QStringLiteral("Cache-Control"), QStringLiteral("no-cache"));
    const HttpRequest::Outcome outcome = co_await HttpRequest::get(url, std::move(headers), std::move(options));
    // Awaited before any result is judged, since the byte count, the hash and a write error come
    // from here.
    const PackageSink::Result written = co_await sink->finish();
    // The caller finds its own QPointer empty too and drops this value.
    if (!self)
        co_return QString();

    if (outcome.failure == HttpRequest::Failure::None && outcome.status != 200)
        co_return QStringLiteral("HTTP %1").arg(outcome.status);
    // Covers a body that onPiece refused: the request may then report a failure of its own, which
    // would hide the HTTP status if it were looked at first.
    if (progress->status != 0 && progress->status != 200)
        co_return QStringLiteral("HTTP %1").arg(progress->status);
    // The causes noted by the callbacks come before the general network failure; a stop made by
    // onPiece could otherwise read as a broken connection.
    if (progress->overCap || outcome.failure == HttpRequest::Failure::BadBody)
        co_return QStringLiteral("el paquete supera el límite de %1 MiB").arg(cap / 1048576);
    if (progress->writeFailed || !written.error.isEmpty())
        co_return QStringLiteral("no se pudo guardar el paquete: %1").arg(written.error);
    if (outcome.failure != HttpRequest::Failure::None)
        co_return networkFailureText(outcome.failure, host);
    // Needs a declared size; without one only the minimum size and the hash can show a cut
    // download.
    if (progress->length >= 0 && written.bytes < progress->length)
        co_return QStringLiteral("descarga incompleta: %1 de %2 bytes").arg(written.bytes).arg(progress->length);
    if (written.bytes < kMinPackageBytes)
        co_return QStringLiteral("el archivo descargado no parece un APK (demasiado pequeño)");
    PerfLog::_emit(QStringLiteral("UPDATE descargado %1 MB").arg(written.bytes / 1048576));
    // Spaces around the published hash and its letter case do not matter; a missing hash fails the
    // package instead of skipping the check.
    const QByteArray expected = sha256.trimmed().toLower().toLatin1();
    if (expected.isEmpty() || written.sha256Hex != expected)
        co_return QStringLiteral("el paquete no coincide con su huella SHA-256 publicada");
    co_return std::nullopt;
}

} // namespace tesk
