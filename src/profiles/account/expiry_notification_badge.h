#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tesk {

class PlaylistAccountStore;

// The pill at the shell's top right while IPTV accounts expire within a week (1 to 7
// whole days left): one account shows its days and its list's name, amber, or orange
// and urgent with 2 days or fewer; several show their count. Spanish in every language.
// Follows the account provider; takes no input. The view is ExpiryNotificationBadge.qml.
class ExpiryNotificationBadge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ isShown NOTIFY changed)
    Q_PROPERTY(bool urgent READ isUrgent NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(QColor colour READ colour NOTIFY changed)
public:
    static constexpr QRgb kAmber = 0xFFFFB020;
    static constexpr QRgb kOrange = 0xFFFF6B35;

    // `accounts` null: the process-wide provider.
    explicit ExpiryNotificationBadge(QObject *parent = nullptr);
    explicit ExpiryNotificationBadge(PlaylistAccountStore *accounts, QObject *parent = nullptr);

    bool isShown() const { return m_shown; }
    bool isUrgent() const { return m_urgent; }
    QString icon() const { return m_icon; }
    // The main words, and the part after them ("· ver Ajustes", "· " and the list's name).
    QString text() const { return m_text; }
    QString detail() const { return m_detail; }
    QColor colour() const { return m_colour; }

    // Reads the accounts again (the provider notified).
    void refresh();

signals:
    void changed();

private:
    QPointer<PlaylistAccountStore> m_accounts;
    bool m_shown = false;
    bool m_urgent = false;
    QString m_icon;
    QString m_text;
    QString m_detail;
    QColor m_colour;
};

} // namespace tesk
