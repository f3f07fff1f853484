#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;
class QTemporaryDir;

namespace tesk {

// The installer's state.
enum class InstallerState {
    idle,         // nothing under way
    downloading,  // downloading the package
    installing,   // handed to the platform's installer
    error,        // the last attempt failed; see the error text
    noPermission, // the platform does not let this program install packages
};

// Downloads an update package, checks it and hands it to the platform's installer
// through the platform channel "tesk/installer" (nothing answers it on this platform,
// so a download ends in `noPermission` before any request).
//
// The package goes into a fresh private folder (0700; the previous attempt's folder is
// removed first) as "tesk_update.apk", created new and owner-only, written and hashed
// on a worker thread. It fails over 512 MiB, short of its announced length, under
// 1,048,576 bytes, after 30 s that bring less than the body's pace (`BodyPace`), and
// on a missing or other SHA-256 digest; only a verified file is handed over, and
// nothing of it is ever run, opened or loaded here. A failure deletes the folder.
// Error texts name hosts only.
class ApkInstaller : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int state READ stateValue NOTIFY changed)
    Q_PROPERTY(QVariant percent READ percentValue NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    static constexpr qint64 kMaxPackageBytes = qint64(512) * 1024 * 1024;
    static constexpr qint64 kMinPackageBytes = 1048576;
    static constexpr qint64 kIdleMs = 30'000;
    static constexpr qint64 kConnectMs = 30'000;

    static ApkInstaller &instance();
    static ApkInstaller *create(QQmlEngine *, QJSEngine *);
    explicit ApkInstaller(QObject *parent);
    ~ApkInstaller() override;

    InstallerState state() const { return m_state; }
    int stateValue() const { return int(m_state); }
    double progress() const { return m_progress; }
    // The progress in whole percent; none while the size is unknown.
    std::optional<int> percent() const;
    QVariant percentValue() const;
    std::optional<QString> error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    // The package of the last attempt (empty before one).
    QString packagePath() const { return m_packagePath; }

    // Something on this platform answers "tesk/installer" (nothing does on the desktop:
    // a package could be downloaded but never installed).
    static bool installerAnswers();

    QCoro::Task<bool> canUpdateSilently();
    QCoro::Task<bool> canInstall();
    QCoro::Task<> openInstallPermissionSettings();
    Q_INVOKABLE void reset();
    // True when the platform's installer was opened on a verified package.
    QCoro::Task<bool> downloadAndInstall(QString url, QString sha256);

    // Tests: a lower size bound than 512 MiB.
    void setMaxPackageBytes(qint64 bytes) { m_maxBytes = bytes; }

signals:
    void changed();

private:
    struct Download;
    void set(InstallerState state, std::optional<double> progress = std::nullopt, std::optional<QString> error = std::nullopt);
    QCoro::Task<std::optional<QString>> download(QString url, QString sha256);
    bool askBool(const char *method);

    InstallerState m_state = InstallerState::idle;
    double m_progress = 0;
    std::optional<QString> m_error;
    QString m_packagePath;
    std::unique_ptr<QTemporaryDir> m_folder;
    qint64 m_maxBytes = kMaxPackageBytes;
};

} // namespace tesk
