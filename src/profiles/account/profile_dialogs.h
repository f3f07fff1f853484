#pragma once

#include "shell/ui/dialog_host.h"
#include "shell/ui/snack_bar_host.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

class LocalProfileService;

// The question before a profile is removed. OK (key-down) answers yes; Go Back,
// Escape and Browser Back answer no; every other key is ignored. The view is
// ProfileDeleteDialog.qml (kind "profile_delete").
class ProfileDeleteDialogController : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened with showProfileDeleteDialog")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
public:
    explicit ProfileDeleteDialogController(QString name, QObject *parent = nullptr)
        : DialogController(parent), m_name(std::move(name))
    {
    }
    QString kind() const override { return QStringLiteral("profile_delete"); }
    bool handleKey(const KeyInput &input) override;
    QString title() const;
    QString message() const;
    QString hint() const;
    Q_INVOKABLE void answer(bool yes);

signals:
    void answered(bool yes);

private:
    QString m_name;
    bool m_closed = false;
};

// True only when the removal of the profile called `name` was confirmed.
QCoro::Task<bool> showProfileDeleteDialog(DialogHost *host, QString name);

// The name of a new profile ("Nuevo perfil"), or nullopt when cancelled. An empty
// text is a valid answer (the service names the profile then).
QCoro::Task<std::optional<QString>> showProfileCreateDialog(DialogHost *host);

// Lets the user rename the active profile: an empty or unchanged name changes nothing.
// The snack bar is shown only while `caller` (the screen that opened it) still exists.
QCoro::Task<> showProfileRenameDialog(DialogHost *host, SnackBarHost *snacks, LocalProfileService *profiles,
                                      QObject *caller);

} // namespace tesk
