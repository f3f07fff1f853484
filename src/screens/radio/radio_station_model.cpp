/*
 * Presents the filtered stations to a Qt view. A row is a place in m_filtered, which holds an
 * index into m_stations; stationAt follows both steps with range checks, and the other methods
 * read rows through it. The playing mark is kept as an address and not as a row, so it stays with
 * its station when setList brings a new order.
 */
#include "screens/radio/radio_station_model.h"

#include "shell/ui/cached_image.h"
#include "screens/radio/radio_filter.h"

#include <QColor>

namespace tesk {

int RadioStationModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_filtered.size());
}

const M3UEntry *RadioStationModel::stationAt(int position) const
{
    if (position < 0 || position >= m_filtered.size())
        return nullptr;
    // With m_filtered {4, 7}, position 1 leads to entry 7 and position 2 to none.
    const int stored = m_filtered[position];
    if (stored < 0 || stored >= m_stations.size())
        return nullptr;
    return &m_stations[stored];
}

QString RadioStationModel::initialOf(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("♫") : name.left(1).toUpper();
}

QVariant RadioStationModel::data(const QModelIndex &index, int role) const
{
    const M3UEntry *station = stationAt(index.row());
    if (!station)
        return {};
    switch (role) {
    case NameRole:
        return station->name;
    case LogoRole:
        return CachedImage::acceptedLogo(station->logo);
    case GroupRole:
        return station->group;
    case AccentRole:
        return QColor::fromRgba(radioAccentColor(station->group));
    case PlayingRole:
        // A null QString equals an empty one, so without the null test stations with an empty
        // address would show as playing when nothing is.
        return !m_playingAddress.isNull() && station->url == m_playingAddress;
    case InitialRole:
        return initialOf(station->name);
    default:
        return {};
    }
}

QHash<int, QByteArray> RadioStationModel::roleNames() const
{
    return {{NameRole, "name"},       {LogoRole, "logo"},       {GroupRole, "group"},
            {AccentRole, "accent"},   {PlayingRole, "playing"}, {InitialRole, "initial"}};
}

void RadioStationModel::setList(const M3UEntryList &stations, const QList<int> &filtered)
{
    if (filtered != m_filtered) {
        beginResetModel();
        m_stations = stations;
        m_filtered = filtered;
        endResetModel();
        return;
    }
    // The row count is unchanged here, so swapping the entries needs no reset.
    m_stations = stations;
    if (!m_filtered.isEmpty())
        emit dataChanged(this->index(0), this->index(int(m_filtered.size()) - 1));
}

void RadioStationModel::setPlayingAddress(const QString &address)
{
    if (address == m_playingAddress)
        return;
    const QString previous = m_playingAddress;
    m_playingAddress = address;
    // Both calls come after the new address is stored, so a view that reads the role during the
    // signal sees the old row unmarked and the new one marked.
    refreshRowsPlaying(previous);
    refreshRowsPlaying(address);
}

void RadioStationModel::refreshRowsPlaying(const QString &address)
{
    if (address.isNull())
        return;
    // The loop goes on after a match because several rows may share an address.
    for (int row = 0; row < m_filtered.size(); ++row) {
        const M3UEntry *station = stationAt(row);
        if (station && station->url == address)
            emit dataChanged(index(row), index(row), {PlayingRole});
    }
}

} // namespace tesk
