#pragma once

#include "shell/ui/dialog_host.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace tesk {

// Shows a new parental recovery code once, with one focused "Entendido" button: OK
// (key-down) or a tap closes it; Back and taps outside do not, since the code is shown
// nowhere else. View RecoveryCodeDialog.qml (kind "recovery_code").
class RecoveryCodeDialogController : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened with showRecoveryCodeDialog")
    Q_PROPERTY(QString code READ code CONSTANT)
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString buttonText READ buttonText CONSTANT)
public:
    explicit RecoveryCodeDialogController(QString code, QObject *parent = nullptr)
        : DialogController(parent), m_code(std::move(code))
    {
    }
    QString kind() const override { return QStringLiteral("recovery_code"); }
    QString code() const { return m_code; }
    QString heading() const;
    QString buttonText() const;
    bool handleKey(const KeyInput &input) override;
    Q_INVOKABLE void confirm();

signals:
    void closed();

private:
    QString m_code;
    bool m_closed = false;
};

QCoro::Task<> showRecoveryCodeDialog(DialogHost *host, QString code);

} // namespace tesk
