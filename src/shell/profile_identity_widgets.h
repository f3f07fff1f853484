#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tesk {

class ClockTimer;

// The active local profile as the shell's identity views draw it. The profile service
// sets it on every change; until that service is part of the program it is the default
// profile {"default", "TESK", 0xFF4F8EF7}.
class ShellActiveProfile : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString id READ id NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(QString initial READ initial NOTIFY changed)
public:
    explicit ShellActiveProfile(QObject *parent);
    static ShellActiveProfile &instance();
    static ShellActiveProfile *create(QQmlEngine *, QJSEngine *);

    QString id() const { return m_id; }
    QString name() const { return m_name; }
    QColor color() const { return QColor::fromRgba(m_argb); }
    // First character of the trimmed name in upper case, "?" for a blank name.
    QString initial() const;

    void set(const QString &id, const QString &name, quint32 argb);

signals:
    void changed();

private:
    QString m_id = QStringLiteral("default");
    QString m_name = QStringLiteral("TESK");
    quint32 m_argb = 0xFF4F8EF7;
};

// The greeting laid over the shell: shown 900 ms after the shell starts and again on
// every switch to another profile, hidden 2100 ms after each showing. It never takes
// taps or keys. Its two lines are in the interface language and follow its changes.
class ProfileWelcomeSplash : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QString greeting READ greeting NOTIFY textsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY textsChanged)
public:
    static constexpr qint64 kFirstShowDelayMs = 900;
    static constexpr qint64 kHideAfterMs = 2100;

    explicit ProfileWelcomeSplash(QObject *parent = nullptr);

    bool shown() const { return m_shown; }
    // "Hola, " and the active profile's name.
    QString greeting() const;
    QString subtitle() const;

signals:
    void shownChanged();
    void textsChanged();

private:
    void show();
    void setShown(bool shown);

    QString m_lastProfileId;
    bool m_shown = false;
    ClockTimer *m_hideTimer;
};

} // namespace tesk
