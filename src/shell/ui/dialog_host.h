#pragma once

#include "shell/ui/key_controller.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tesk {

// A modal dialog's controller. `kind` tells the root view which view draws it.
class DialogController : public KeyController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a base of the dialog controllers")
    Q_PROPERTY(QString kind READ kind CONSTANT)
public:
    using KeyController::KeyController;
    virtual QString kind() const = 0;
};

// The stack of open dialogs, drawn over the current screen by the root view
// (DialogLayer.qml), topmost last. Only the topmost dialog takes keys. The host does
// not own the dialogs: whoever opens one closes it (showDPadOptionDialog does).
class DialogHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application root")
    Q_PROPERTY(tesk::DialogController *top READ top NOTIFY topChanged)
    Q_PROPERTY(int count READ count NOTIFY topChanged)
public:
    using QObject::QObject;

    void open(DialogController *dialog);
    void close(DialogController *dialog);

    DialogController *top() const;
    int count() const { return int(m_dialogs.size()); }

signals:
    void topChanged();

private:
    QList<QPointer<DialogController>> m_dialogs;
};

} // namespace tesk
