#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tesk {

class WatchHistoryRepository;

// What the progress bar over a poster or an episode card shows for one title of the
// watch history, followed live as the history changes: nothing, a red bar of the
// watched share (at least 3 % wide), or a full green bar with a check mark for a
// title watched to the end. Read from memory; the view is WatchProgressOverlay.qml.
class WatchProgress : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString entryId READ entryId WRITE setEntryId NOTIFY changed)
    Q_PROPERTY(bool shown READ isShown NOTIFY changed)
    Q_PROPERTY(bool watched READ isWatched NOTIFY changed)
    Q_PROPERTY(double fill READ fill NOTIFY changed)
public:
    // `history` null: the process-wide watch history.
    explicit WatchProgress(QObject *parent = nullptr, WatchHistoryRepository *history = nullptr);

    QString entryId() const { return m_entryId; }
    void setEntryId(const QString &entryId);
    bool isShown() const { return m_shown; }
    bool isWatched() const { return m_watched; }
    // The filled share of the bar's width, 0..1.
    double fill() const { return m_fill; }

signals:
    void changed();

private:
    void refresh();

    QPointer<WatchHistoryRepository> m_history;
    QString m_entryId;
    bool m_shown = false;
    bool m_watched = false;
    double m_fill = 0;
};

} // namespace tesk
