#pragma once

#include "content/models/m3u_entry.h"

#include <QAbstractListModel>
#include <QList>

namespace tesk {

// The radio grid's rows: the stations at the filtered positions, in display order.
// A new list resets the model once; the same positions over new entries only refresh
// the rows, and a change of the playing station touches the rows it concerns, so the
// grid keeps its delegates and scroll position.
class RadioStationModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, LogoRole, GroupRole, AccentRole, PlayingRole, InitialRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setList(const M3UEntryList &stations, const QList<int> &filtered);
    void setPlayingAddress(const QString &address);

    // The station at a display position, or none when the position or the index it
    // holds is out of range.
    const M3UEntry *stationAt(int position) const;

    // "♫" for an empty name, else its first letter in upper case.
    static QString initialOf(const QString &name);

private:
    void refreshRowsPlaying(const QString &address);

    M3UEntryList m_stations;
    QList<int> m_filtered;
    QString m_playingAddress;
};

} // namespace tesk
