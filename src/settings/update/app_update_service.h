#pragma once

#include "settings/update/app_update_info.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tesk {

// Whether the user must or may update, from the update record and the running build.
// The record comes from one address fixed when the program is built
// (TESK_UPDATE_FEED_URL, none by default: then no record is ever read, no dialog or
// banner shows, and the check dialog reports the latest version). Nothing is asked of
// that address before the terms of use are accepted (they tell the user what the
// program sends): `init` then reads the record at their acceptance. The running
// version is TESK_VERSION_NAME and TESK_BUILD_NUMBER. The dismissed flag (an optional
// update postponed) lives in memory only. UI thread only.
class AppUpdateService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shouldShowDialog READ shouldShowDialog NOTIFY changed)
    Q_PROPERTY(bool shouldShowBanner READ shouldShowBanner NOTIFY changed)
    Q_PROPERTY(bool required READ isRequired NOTIFY changed)
    Q_PROPERTY(bool newer READ isNewer NOTIFY changed)
    Q_PROPERTY(bool checking READ isChecking NOTIFY changed)
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY changed)
    Q_PROPERTY(QString versionName READ versionName NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
public:
    static AppUpdateService &instance();
    static AppUpdateService *create(QQmlEngine *, QJSEngine *);
    explicit AppUpdateService(QObject *parent);

    // Sets the running version and starts reading the record (once the terms are
    // accepted); returns at once.
    QCoro::Task<> init();
    // Reads the record again (nothing without an address, nothing before the terms are
    // accepted); completes when done.
    QCoro::Task<> checkForUpdate();
    static bool termsAccepted();

    // Tests and tools: another record address, running build, or record.
    void setFeedAddress(QString address) { m_feedAddress = std::move(address); }
    void setRunningVersion(int build, QString versionName);
    void setInfo(std::optional<AppUpdateInfo> info);

    const std::optional<AppUpdateInfo> &info() const { return m_info; }
    int runningBuild() const { return m_runningBuild; }
    bool isChecking() const { return m_checking; }
    bool isDismissed() const { return m_dismissed; }

    bool isRequired() const;
    bool isNewer() const;
    bool shouldShowDialog() const;
    bool shouldShowBanner() const;
    QString currentVersion() const;
    QString versionName() const { return m_info ? m_info->versionName : QString(); }
    QString notes() const { return m_info ? m_info->notes : QString(); }

    Q_INVOKABLE void dismissUpdate();
    Q_INVOKABLE void resetDismissed();
    // A tap on the banner: the postponed update is offered again (two seconds later).
    Q_INVOKABLE void reopenFromBanner();

signals:
    void changed();

private:
    std::optional<AppUpdateInfo> m_info;
    int m_runningBuild = 0;
    QString m_runningVersion;
    bool m_checking = false;
    bool m_dismissed = false;
    QString m_feedAddress;
    int m_checks = 0;
    QMetaObject::Connection m_consentWait;
};

} // namespace tesk
