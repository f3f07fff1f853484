#pragma once

#include "shell/ui/dialog_host.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <memory>

namespace tesk {

// A yes/no question: a title, a message and two buttons side by side, the
// answering-no one first and focused. Left/Right move, OK answers with the focused
// button, Back answers no. The confirming button can be drawn as destructive (red).
class ConfirmDialogController : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened with showConfirmDialog")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
    Q_PROPERTY(bool destructive READ isDestructive CONSTANT)
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
public:
    ConfirmDialogController(QString title, QString message, QString cancelLabel, QString confirmLabel,
                            bool destructive, QObject *parent = nullptr);

    QString kind() const override { return QStringLiteral("confirm"); }
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QString cancelLabel() const { return m_cancelLabel; }
    QString confirmLabel() const { return m_confirmLabel; }
    bool isDestructive() const { return m_destructive; }
    // 0: the answering-no button, 1: the confirming one.
    int index() const { return m_index; }

    bool handleKey(const KeyInput &input) override;
    Q_INVOKABLE void answer(bool yes);

signals:
    void indexChanged();
    void answered(bool yes);

private:
    QString m_title, m_message, m_cancelLabel, m_confirmLabel;
    bool m_destructive;
    int m_index = 0;
    bool m_closed = false;
};

// Opens the question over the current screen; true only when confirmed.
QCoro::Task<bool> showConfirmDialog(DialogHost *host, QString title, QString message, QString cancelLabel,
                                    QString confirmLabel, bool destructive = false);

} // namespace tesk
