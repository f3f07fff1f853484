#pragma once

#include "shell/ui/dialog_host.h"

#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace tesk {

class AppUpdateService;
class ApkInstaller;

// The dialog that offers a required or optional update, follows the installer's
// download and hands-over, and shows its notices. Key-down only: Select or Enter run
// the focused button, Left and Right move between buttons, Go Back or Escape postpone
// an optional update (a required one cannot be closed). The view is
// AppUpdateDialog.qml (kind "app_update").
//
// Where nothing can install a package (no "tesk/installer" on this platform), a
// required update is not offered as a download that could only end in the permission
// notice: the dialog says that this version cannot be updated from here, shows where
// the new version is announced (the record's page, when it has one) and lets the user
// go on ("Continuar", also Back and the barrier) or quit ("Salir").
class AppUpdateDialogController : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened with AppUpdateDialog::show")
    Q_PROPERTY(bool hasRecord READ hasRecord NOTIFY changed)
    Q_PROPERTY(bool required READ required NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(QString requiredText READ requiredText NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(bool noticeIsError READ noticeIsError NOTIFY changed)
    Q_PROPERTY(QStringList buttons READ buttonLabels NOTIFY changed)
    Q_PROPERTY(int outlinedIndex READ outlinedIndex NOTIFY changed)
    Q_PROPERTY(int focusIndex READ focusIndex NOTIFY changed)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString progressLine READ progressLine NOTIFY changed)
    Q_PROPERTY(QString progressHint READ progressHint NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
public:
    enum class Button { later, download, retry, openSettings, goOn, quit };

    AppUpdateDialogController(AppUpdateService *service, ApkInstaller *installer, bool barrierAlwaysCloses,
                              QObject *parent = nullptr);

    QString kind() const override { return QStringLiteral("app_update"); }
    bool handleKey(const KeyInput &input) override;

    bool hasRecord() const;
    bool required() const;
    // A required update on a platform where nothing can install it.
    bool requiredWithoutInstaller() const;
    QString title() const;
    QString versionLine() const;
    QString notes() const;
    QString requiredText() const;
    QString notice() const;
    bool noticeIsError() const;
    QList<Button> buttonList() const;
    QStringList buttonLabels() const;
    int outlinedIndex() const;
    int focusIndex() const { return m_focus; }
    bool showsProgress() const;
    double progress() const;
    QString progressLine() const;
    QString progressHint() const;
    QString hint() const;
    bool silent() const { return m_silent; }
    bool isClosed() const { return m_closed; }

    // A tap on a button, and on the barrier around the panel.
    Q_INVOKABLE void activate(int index);
    Q_INVOKABLE void barrierTapped();

signals:
    void changed();
    void closed();

private:
    void onStateChanged();
    void run(Button button);
    void close();

    QPointer<AppUpdateService> m_service;
    QPointer<ApkInstaller> m_installer;
    bool m_barrierAlwaysCloses = false;
    bool m_silent = false;
    bool m_closed = false;
    int m_focus = 0;
    QList<Button> m_shownButtons;
};

namespace AppUpdateDialog {

// The dialog, when the update state asks for it, two seconds from now (if it still
// does then and the host still exists). At most one update dialog is open at a time.
void showIfNeeded(DialogHost *host);
// Opens the dialog now; completes when it closes.
QCoro::Task<> show(DialogHost *host, bool barrierAlwaysCloses = false);
bool isOpen();
// The shell's one offer in its lifetime: now when no check is running, else at the
// first later notification of the service that finds none running.
void offerOnceAtShellStart(DialogHost *host);
// Hands the shell its part: the offer at its start (on the application root's dialogs)
// and the reminder pill of a postponed update, first in its status row.
void plugIntoShell();

} // namespace AppUpdateDialog

} // namespace tesk
