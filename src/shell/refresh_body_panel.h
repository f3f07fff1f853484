#pragma once

#include "shell/controllers/shell_playlist_loader.h"
#include "shell/ui/key_controller.h"

#include <QColor>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tesk {

class TvNavController;

// The body of the refresh section: on entry it asks the loader whether the active list
// changed on its server, shows the answer with its details and offers to reload now, to
// retry after a failed reload, or to leave. Driven by the D-pad only; leaving the
// section resets it, so every entry starts a new check. RefreshBodyView.qml draws it.
class RefreshBodyPanel : public KeyController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tesk::TvNavController *nav READ nav WRITE setNav NOTIFY changed)
    Q_PROPERTY(tesk::ShellPlaylistLoader *loader READ loader WRITE setLoader NOTIFY changed)
    Q_PROPERTY(bool entered READ isEntered NOTIFY changed)
    Q_PROPERTY(QString indicator READ indicator NOTIFY changed)
    Q_PROPERTY(QColor indicatorColor READ indicatorColor NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY changed)
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY changed)
    Q_PROPERTY(int buttonIndex READ focusedButton NOTIFY changed)
public:
    enum class Phase { idle, checking, result, refreshing, done, error };
    enum class Action { refresh, back };
    struct Button {
        QString label; // Spanish; translated when drawn
        QString icon;
        QColor color;
        Action action;
    };

    explicit RefreshBodyPanel(QObject *parent = nullptr);
    ~RefreshBodyPanel() override;

    TvNavController *nav() const { return m_nav; }
    void setNav(TvNavController *nav);
    ShellPlaylistLoader *loader() const { return m_loader; }
    void setLoader(ShellPlaylistLoader *loader);

    Phase phase() const { return m_phase; }
    bool isEntered() const;
    QString indicator() const;
    QColor indicatorColor() const;
    // Title and message as shown (translated).
    QString title() const;
    QString message() const;
    QColor borderColor() const;
    QList<Button> buttonList() const;
    QVariantList buttons() const;
    int focusedButton() const;

    bool handleKey(const KeyInput &input) override;

    // The user-facing text of a failed reload's message.
    static QString friendlyError(const std::optional<QString> &message);
    // "+2 KB"-style sizes: MB with one decimal from 1,048,576 bytes, KB from 1024, else B.
    static QString formatBytes(qint64 bytes);
    // "hoy 08:05" (translated) for today, else "07/03/2026 21:40", in local time.
    static QString formatDate(const QDateTime &time);
    static QString changeDetailLine(const ShellUpdateCheck &check);

signals:
    void changed();

private:
    struct Card {
        QString indicator;
        QColor indicatorColor;
        QString title;
        QString message; // already translated line by line
        QColor border;
    };
    Card card() const;
    void onNavChanged();
    void runCheck();
    void runRefresh();
    void activate(Action action);
    bool busy() const;

    QPointer<TvNavController> m_nav;
    QPointer<ShellPlaylistLoader> m_loader;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_wasEntered = false;
    Phase m_phase = Phase::idle;
    std::optional<ShellUpdateCheck> m_lastCheck;
    std::optional<QString> m_errorText;
    int m_buttonIndex = 1;
    quint64 m_checkSerial = 0;
};

} // namespace tesk
