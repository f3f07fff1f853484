#pragma once

#include "shell/navigation/tv_nav_controller.h"
#include "shell/ui/key_controller.h"

#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tesk {

class DialogHost;
class LanguageController;
class LocalProfileService;
class OkHold;
class ParentalControlService;
class SnackBarHost;

// The body of the shell's profile section ("¿Quién está viendo?"): a row of profile
// cards and an add card. Left and Right move, OK released within 450 ms activates the
// focused card (switch, create, or a hint on the active one), OK held 450 ms offers to
// remove a profile that is neither the default nor the active one. It has the focus,
// and handles keys, only while the navigation controller's layer is body. While a
// parental PIN is set and the session is locked, leaving a profile that has any block
// (switching, or creating a profile) asks the PIN first. The view is ProfileBodyView.qml.
class ProfileBodyPanel : public KeyController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tesk::TvNavController *nav READ nav WRITE setNav NOTIFY changed)
    Q_PROPERTY(bool hasFocus READ hasFocus NOTIFY changed)
    Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY changed)
public:
    static constexpr int kLongPressMs = 450;

    struct Services {
        LocalProfileService *profiles = nullptr;
        ParentalControlService *parental = nullptr;
        DialogHost *dialogs = nullptr;
        SnackBarHost *snacks = nullptr;
        LanguageController *language = nullptr; // null: a profile's language is not applied
    };

    // Made by the view: the process-wide services and the application root's hosts.
    explicit ProfileBodyPanel(QObject *parent = nullptr);
    explicit ProfileBodyPanel(Services services, QObject *parent = nullptr);
    ~ProfileBodyPanel() override;

    TvNavController *nav() const { return m_nav; }
    void setNav(TvNavController *nav);
    bool hasFocus() const;
    // 0..n-1 the profile cards in the service's order, n the add card (clamped).
    int focusedIndex() const;
    QVariantList cards() const;
    QString title() const;
    QString subtitle() const;
    QString hint() const;
    QString addLabel() const;

    bool handleKey(const KeyInput &input) override;

signals:
    void changed();

private:
    void activateFocused();
    void longPress();
    QCoro::Task<> switchTo(QString id);
    QCoro::Task<> createProfile();
    QCoro::Task<> removeProfile(QString id, QString name);
    // False when the user refused the PIN that leaving a blocked profile (or deleting
    // another one) asks.
    QCoro::Task<bool> mayLeaveActiveProfile();
    void snack(const QString &text);

    Services m_services;
    QPointer<TvNavController> m_nav;
    OkHold *m_okHold;
    int m_focusedIndex = 0;
};

} // namespace tesk
