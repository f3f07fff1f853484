/*
 * Fetches the update record and answers whether an update is required, newer, postponed or none of
 * these. init() must set the running build before any check, as the answers compare it with the
 * record. checkForUpdate() replaces the record, and each change of state ends in changed(), on
 * which the dialog, the banner and the shell's first offer rely.
 */
#include "settings/update/app_update_service.h"

#include "build_settings.h"
#include "content/network/http_request.h"
#include "content/network/web_address.h"
#include "platform/async/async.h"
#include "shell/app/terms_service.h"
#include "shell/app/app_root.h"
#include "platform/preferences/preferences.h"
#include "content/security/credential_masker.h"
#include "settings/update/app_update_dialog.h"

#include <QDebug>
#include <QJSEngine>
#include <QPointer>
#include <QUrl>

namespace tesk {

AppUpdateService &AppUpdateService::instance()
{
    // Never deleted, so it stays valid for objects that are destroyed late at exit.
    static AppUpdateService *service = new AppUpdateService(nullptr);
    return *service;
}

AppUpdateService *AppUpdateService::create(QQmlEngine *, QJSEngine *)
{
    // Without C++ ownership the QML engine would take the shared instance as its own and delete
    // it.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

AppUpdateService::AppUpdateService(QObject *parent)
    : QObject(parent), m_feedAddress(QStringLiteral(TESK_UPDATE_FEED_URL))
{
}

void AppUpdateService::setRunningVersion(int build, QString versionName)
{
    m_runningBuild = build;
    m_runningVersion = std::move(versionName);
    emit changed();
}

void AppUpdateService::setInfo(std::optional<AppUpdateInfo> info)
{
    m_info = std::move(info);
    emit changed();
}

bool AppUpdateService::termsAccepted()
{
    // A missing entry reads as 0, which counts as not accepted.
    return Preferences::instance().getInt(TermsService::kAcceptedVersionKey, 0) > 0;
}

QCoro::Task<> AppUpdateService::init()
{
    // Comes first because the build starts at 0, which would make any record with a minBuild above
    // 0 look required.
    setRunningVersion(TESK_BUILD_NUMBER, QStringLiteral(TESK_VERSION_NAME));
    if (m_feedAddress.trimmed().isEmpty())
        co_return;
    if (termsAccepted()) {
        detach(checkForUpdate(), "update record");
        co_return;
    }
    // The record is read once the terms are accepted, as the weather waits for them.
    QObject::disconnect(m_consentWait);
    m_consentWait = connect(&Preferences::instance(), &Preferences::changed, this, [this](const QString &key) {
        if (key != TermsService::kAcceptedVersionKey || !termsAccepted())
            return;
        // Disconnected before the check, so later changes of the key do not start another one.
        QObject::disconnect(m_consentWait);
        detach(checkForUpdate(), "update record");
    });
}

QCoro::Task<> AppUpdateService::checkForUpdate()
{
    const QString address = m_feedAddress.trimmed();
    if (address.isEmpty() || !termsAccepted())
        co_return;
    if (!WebAddress::isSecureOrLoopback(QUrl(address, QUrl::StrictMode))) {
        qWarning().noquote() << "[Tesk][Update] the record address is neither https nor loopback:"
                             << CredentialMasker::maskUrl(address);
        co_return;
    }
    QPointer<AppUpdateService> self(this);
    // Counts overlapping checks: with two under way, the first answer leaves 1 and m_checking
    // stays true until the second.
    ++m_checks;
    m_checking = true;
    emit changed();
    QMap<QString, QString> headers;
    headers.insert(QStringLiteral("Cache-Control"), QStringLiteral("no-cache"));
    const HttpRequest::JsonOutcome answer = co_await HttpRequest::getJson(address, std::move(headers));
    if (!self)
        co_return;
    if (answer.object) {
        // An incomplete record clears the one held before, whereas a failed request leaves it in
        // place.
        m_info = AppUpdateInfo::fromJson(*answer.object);
        if (!m_info)
            qWarning().noquote() << "[Tesk][Update] the update record is incomplete; none taken";
    } else {
        qInfo().noquote() << "[Tesk][Update] no update record from" << CredentialMasker::maskUrl(address);
    }
    m_checking = --m_checks > 0;
    emit changed();
}

bool AppUpdateService::isRequired() const
{
    return m_info && (m_runningBuild < m_info->minBuild || m_info->forced);
}

bool AppUpdateService::isNewer() const
{
    return m_info && m_runningBuild < m_info->latestBuild;
}

bool AppUpdateService::shouldShowDialog() const
{
    // Tested first, so postponing cannot silence a required update.
    if (isRequired())
        return true;
    return isNewer() && !m_dismissed;
}

bool AppUpdateService::shouldShowBanner() const
{
    // With builds 40 to 50 allowed, a postponed 45 shows the banner; 39 is required and 50 is
    // current. It is never true together with shouldShowDialog().
    return m_info && m_runningBuild < m_info->latestBuild && m_runningBuild >= m_info->minBuild && !m_info->forced &&
           m_dismissed;
}

QString AppUpdateService::currentVersion() const
{
    return m_runningVersion + QStringLiteral(" (") + QString::number(m_runningBuild) + QLatin1Char(')');
}

void AppUpdateService::dismissUpdate()
{
    m_dismissed = true;
    emit changed();
}

void AppUpdateService::resetDismissed()
{
    m_dismissed = false;
    emit changed();
}

} // namespace tesk

namespace tesk {

void AppUpdateService::reopenFromBanner()
{
    // Must precede showIfNeeded(), which returns at once while the update counts as dismissed.
    resetDismissed();
    if (AppRoot *root = AppRoot::instance())
        AppUpdateDialog::showIfNeeded(root->dialogs());
}

} // namespace tesk
