/*
 * Feeds the live channel list with rows and their programme strips. A row position leads through
 * m_visible to an index into m_entries, and data() reads from there. Strips are computed on demand
 * through m_programs and cached by position, until setList or rebuild clears them. Setting a new
 * programme source clears nothing, so one of those two must follow for rows already computed.
 */
#include "screens/live/live_channel_list_model.h"

#include "platform/async/clock.h"
#include "shell/ui/cached_image.h"

#include <QVariantMap>

namespace tesk {

LiveChannelListModel::LiveChannelListModel(QObject *parent) : QAbstractListModel(parent)
{
    // Gives the origin and build time real values before the first list arrives. No row signal
    // goes out, as there are no rows yet.
    rebuild(Clock::instance().now());
}

int LiveChannelListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

QHash<int, QByteArray> LiveChannelListModel::roleNames() const
{
    return {{NameRole, "name"},
            {LogoRole, "logo"},
            {SelectedRole, "selected"},
            {HasProgramsRole, "hasPrograms"},
            {BlocksRole, "blocks"}};
}

// With visible positions {4, 7}, position 1 gives entry 7. The pointer is good until the next
// setList.
const M3UEntry *LiveChannelListModel::entryAt(int position) const
{
    if (position < 0 || position >= m_visible.size())
        return nullptr;
    const int index = m_visible[position];
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    return &m_entries[index];
}

// Fills the mutable cache from const calls. Use the returned pointer at once: another insertion or
// a clear can invalidate it.
const LiveChannelListModel::Strip *LiveChannelListModel::stripAt(int position) const
{
    const M3UEntry *entry = entryAt(position);
    if (!entry)
        return nullptr;
    auto found = m_strips.constFind(position);
    if (found != m_strips.constEnd())
        return &*found;
    Strip strip;
    // Without a source the programmes stay empty, and that strip is cached as well.
    if (m_programs)
        strip.programs = m_programs(*entry);
    strip.blocks = LiveEpgGrid::mergedSlots(strip.programs, m_origin.toMSecsSinceEpoch(), m_buildMs);
    ++m_stripsComputed;
    return &*m_strips.insert(position, std::move(strip));
}

QList<EpgGridBlock> LiveChannelListModel::blocksAt(int position) const
{
    const Strip *strip = stripAt(position);
    // A channel without programmes gives no blocks at all, whatever the merge produced for its
    // empty strip.
    return strip && !strip->programs.isEmpty() ? strip->blocks : QList<EpgGridBlock>();
}

QString LiveChannelListModel::blockTitle(int position, const EpgGridBlock &block) const
{
    const Strip *strip = stripAt(position);
    // A block's program is an index into the strip's programmes, negative for a gap.
    if (!strip || block.program < 0 || block.program >= strip->programs.size())
        return QStringLiteral("—");
    return strip->programs[block.program].title;
}

QVariant LiveChannelListModel::data(const QModelIndex &index, int role) const
{
    const int position = index.row();
    const M3UEntry *entry = entryAt(position);
    if (!entry)
        return {};
    switch (role) {
    case NameRole:
        return entry->name;
    case LogoRole:
        return CachedImage::acceptedLogo(entry->logo);
    case SelectedRole:
        return m_focused && position == m_selected;
    case HasProgramsRole: {
        const Strip *strip = stripAt(position);
        return strip && !strip->programs.isEmpty();
    }
    case BlocksRole: {
        QVariantList blocks;
        // blockTitle asks for the same strip again and finds it in the cache, so the programmes
        // are looked up once per row.
        for (const EpgGridBlock &block : blocksAt(position)) {
            blocks << QVariantMap{{QStringLiteral("title"), blockTitle(position, block)},
                                  {QStringLiteral("width"), block.width()},
                                  {QStringLiteral("now"), block.isNow},
                                  {QStringLiteral("gap"), block.program < 0}};
        }
        return blocks;
    }
    default:
        return {};
    }
}

void LiveChannelListModel::setList(M3UEntryList entries, QList<int> visible, int selected)
{
    beginResetModel();
    m_entries = std::move(entries);
    m_visible = std::move(visible);
    m_selected = selected;
    // The cache is keyed by position, and after a new list the same position may be another
    // channel.
    m_strips.clear();
    m_stripsComputed = 0;
    endResetModel();
}

void LiveChannelListModel::setSelected(int position)
{
    if (position == m_selected)
        return;
    const int old = m_selected;
    // Stored before the signals, because views call data() again while handling them.
    m_selected = position;
    for (int row : {old, position}) {
        // Either position may lie outside the list, for example after a shorter list was set.
        if (row >= 0 && row < m_visible.size())
            emit dataChanged(this->index(row), this->index(row), {SelectedRole});
    }
}

void LiveChannelListModel::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    if (m_selected >= 0 && m_selected < m_visible.size())
        emit dataChanged(index(m_selected), index(m_selected), {SelectedRole});
}

void LiveChannelListModel::rebuild(const QDateTime &now)
{
    const QDateTime origin = LiveEpgGrid::timelineStart(now);
    m_buildMs = now.toMSecsSinceEpoch();
    // Cleared even when the origin stays the same, since the strips were also computed with the
    // old build time.
    m_strips.clear();
    if (origin != m_origin) {
        m_origin = origin;
        emit originChanged();
    }
    // Names, logos and selection don't depend on the time, so their roles are left out.
    emitRowsChanged({HasProgramsRole, BlocksRole});
}

void LiveChannelListModel::setRailMessage(const QString &message)
{
    if (message == m_railMessage)
        return;
    m_railMessage = message;
    emit railMessageChanged();
}

void LiveChannelListModel::emitRowsChanged(const QList<int> &roles)
{
    // An empty list has no last row to name: its index would be -1.
    if (!m_visible.isEmpty())
        emit dataChanged(index(0), index(int(m_visible.size()) - 1), roles);
}

} // namespace tesk
