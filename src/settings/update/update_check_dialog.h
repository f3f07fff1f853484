#pragma once

#include "shell/ui/dialog_host.h"

#include <QPointer>

#include <QCoro/QCoroTask>

namespace tesk {

class AppUpdateService;

// The dialog of a manual update check: a spinner while the service checks, then the
// newer version or "Estás en la última versión" with the running version. Key-down
// only: Go Back or Escape close it; OK closes it once the check ended (and, when a
// newer version exists, the update dialog follows); other keys are not handled. The
// view is UpdateCheckDialog.qml (kind "update_check").
class UpdateCheckDialogController : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened with showUpdateCheckDialog")
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool newer READ newer NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
public:
    explicit UpdateCheckDialogController(AppUpdateService *service, QObject *parent = nullptr);

    QString kind() const override { return QStringLiteral("update_check"); }
    bool handleKey(const KeyInput &input) override;

    // Runs the service's check; the checking flag falls when it ends.
    QCoro::Task<> check();

    bool checking() const { return m_checking; }
    bool newer() const;
    QString headline() const;
    QString versionLine() const;
    QString notes() const;
    QString hint() const;
    bool isClosed() const { return m_closed; }
    // Whether the dialog closed by OK on a newer version (the update dialog follows).
    bool offersUpdate() const { return m_offersUpdate; }

    Q_INVOKABLE void barrierTapped() { close(false); }

signals:
    void changed();
    void closed();

private:
    void close(bool offerUpdate);

    QPointer<AppUpdateService> m_service;
    bool m_checking = true;
    bool m_closed = false;
    bool m_offersUpdate = false;
};

// Shows the check dialog on `host`; completes when it (and the update dialog it may
// lead to) has closed.
QCoro::Task<> showUpdateCheckDialog(DialogHost *host);

} // namespace tesk
