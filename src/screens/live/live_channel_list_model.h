#pragma once

#include "content/models/epg_program.h"
#include "content/models/m3u_entry.h"
#include "screens/live/live_epg_grid.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tesk {

// The rows of the live channel list: one per visible channel, each with its logo, name,
// selection and the blocks of its programme strip. A move changes two rows, a new list
// resets the model once. A row's blocks are computed when the view first asks for them
// and kept until the time origin, the guide or the list changes.
class LiveChannelListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the live TV screen")
    Q_PROPERTY(QStringList timeLabels READ timeLabels NOTIFY originChanged)
    Q_PROPERTY(QString railMessage READ railMessage NOTIFY railMessageChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, LogoRole, SelectedRole, HasProgramsRole, BlocksRole };
    // The programmes of one channel (the guide lookup of the screen).
    using ProgramSource = std::function<EpgProgramList(const M3UEntry &)>;

    explicit LiveChannelListModel(QObject *parent = nullptr);

    void setProgramSource(ProgramSource source) { m_programs = std::move(source); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A new list: one reset.
    void setList(M3UEntryList entries, QList<int> visible, int selected);
    // Moves the highlight: the old and the new row change.
    void setSelected(int position);
    // The highlight shows only while the screen's layer is the body.
    void setFocused(bool focused);
    // Takes a new origin and build time and forgets every computed strip (the guide or
    // the time moved on); the shown rows recompute theirs.
    void rebuild(const QDateTime &now);
    void setRailMessage(const QString &message);

    const M3UEntryList &entries() const { return m_entries; }
    const QList<int> &visible() const { return m_visible; }
    int selected() const { return m_selected; }
    // The entry at a visible position; null when the position or its index is out of range.
    const M3UEntry *entryAt(int position) const;
    QDateTime origin() const { return m_origin; }
    QStringList timeLabels() const { return LiveEpgGrid::timeSlotLabels(m_origin); }
    QString railMessage() const { return m_railMessage; }
    // The strip of one row as drawn: blocks with their titles ("—" for a gap).
    QList<EpgGridBlock> blocksAt(int position) const;
    QString blockTitle(int position, const EpgGridBlock &block) const;
    // How many strips were computed since the list was set (a cache check for tests).
    int stripsComputed() const { return m_stripsComputed; }

signals:
    void originChanged();
    void railMessageChanged();

private:
    struct Strip {
        EpgProgramList programs;
        QList<EpgGridBlock> blocks;
    };
    const Strip *stripAt(int position) const;
    void emitRowsChanged(const QList<int> &roles);

    ProgramSource m_programs;
    M3UEntryList m_entries;
    QList<int> m_visible;
    int m_selected = 0;
    bool m_focused = false;
    QDateTime m_origin;
    qint64 m_buildMs = 0;
    QString m_railMessage;
    mutable QHash<int, Strip> m_strips;
    mutable int m_stripsComputed = 0;
};

} // namespace tesk
