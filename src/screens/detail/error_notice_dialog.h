#pragma once

#include "shell/ui/dialog_host.h"

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tesk {

// A modal notice with an error icon, a title, a line of text and one button that
// closes it (OK, Back or a tap). Drawn by ErrorNoticeDialog.qml (Tesk.Screens).
class ErrorNoticeDialogController : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened with showErrorNotice")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString buttonLabel READ buttonLabel CONSTANT)
public:
    ErrorNoticeDialogController(QString title, QString message, QString buttonLabel, QObject *parent = nullptr);

    QString kind() const override { return QStringLiteral("error_notice"); }
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QString buttonLabel() const { return m_buttonLabel; }

    bool handleKey(const KeyInput &input) override;
    Q_INVOKABLE void dismiss();

signals:
    void dismissed();

private:
    QString m_title, m_message, m_buttonLabel;
    bool m_closed = false;
};

// Shows the notice over the current screen; completes when it is closed.
QCoro::Task<> showErrorNotice(DialogHost *host, QString title, QString message, QString buttonLabel);

} // namespace tesk
