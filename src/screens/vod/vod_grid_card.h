#pragma once

#include <QAbstractItemModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tesk {

// The contents of one card of a poster grid: the source's roles at `position`, as typed
// properties. A held key brings a new row of cards every repeat; read here, a card's
// texts go straight to its view instead of through a script value made for each card
// of each row. Films give a year as the second line, series a subtitle; only films
// have a watch history id.
class VodGridCard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int position READ position WRITE setPosition NOTIFY positionChanged)
    // False past the source's end (the last row of a grid is not always full).
    Q_PROPERTY(bool shown READ shown NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY contentChanged)
    Q_PROPERTY(QString poster READ poster NOTIFY contentChanged)
    Q_PROPERTY(bool spinning READ spinning NOTIFY contentChanged)
    Q_PROPERTY(QString initial READ initial NOTIFY contentChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY contentChanged)
    Q_PROPERTY(QString historyId READ historyId NOTIFY contentChanged)
public:
    explicit VodGridCard(QObject *parent = nullptr);

    QAbstractItemModel *source() const { return m_source; }
    void setSource(QAbstractItemModel *source);
    int position() const { return m_position; }
    void setPosition(int position);

    bool shown() const { return m_content.shown; }
    QString title() const { return m_content.title; }
    QString subtitle() const { return m_content.subtitle; }
    QString poster() const { return m_content.poster; }
    bool spinning() const { return m_content.spinning; }
    QString initial() const { return m_content.initial; }
    QColor accent() const { return m_content.accent; }
    QString historyId() const { return m_content.historyId; }

signals:
    void sourceChanged();
    void positionChanged();
    void contentChanged();

private:
    struct Content {
        bool shown = false;
        QString title;
        QString subtitle;
        QString poster;
        bool spinning = false;
        QString initial;
        QColor accent{0xFF1E88E5};
        QString historyId;
        bool operator==(const Content &) const = default;
    };
    // The source's role numbers by what the card shows (-1: the source has none).
    struct Roles {
        int title = -1;
        int subtitle = -1;
        int year = -1;
        int poster = -1;
        int spinning = -1;
        int initial = -1;
        int accent = -1;
        int historyId = -1;
    };
    void reload();
    void onSourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

    QPointer<QAbstractItemModel> m_source;
    int m_position = -1;
    Roles m_roles;
    Content m_content;
};

} // namespace tesk
