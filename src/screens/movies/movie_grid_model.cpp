/*
 * Serves film cards to a view from two lists: the stored entries and the positions to show, which
 * carry filter and order without rearranging the films. entryAt turns a row into a film, and data
 * works out each role from it on demand. setList swaps both lists inside one model reset, so a
 * view does not see new positions over old entries.
 */
#include "screens/movies/movie_grid_model.h"

#include "catalog/classification/title_normalizer.h"
#include "catalog/sorting/recency_sorters.h"
#include "content/history/entry_ids.h"
#include "metadata/image_priority_resolver.h"
#include "screens/vod/vod_enrichment.h"

#include <QColor>

namespace tesk {

namespace {

// Turns an empty address into no address, so the resolver is given a missing image rather than a
// blank one.
std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

quint32 vodGroupAccent(const QString &groupTitle)
{
    static const quint32 palette[] = {0xFF1E88E5, 0xFFE53935, 0xFF43A047, 0xFF8E24AA, 0xFFFB8C00,
                                      0xFF00ACC1, 0xFF6D4C41, 0xFFD81B60, 0xFF3949AB, 0xFF00897B};
    // Case and outer spaces do not change the colour. A hash of 23 gives 23 % 10 = 3, the fourth
    // colour.
    return palette[qHash(groupTitle.trimmed().toLower(), 0) % (sizeof(palette) / sizeof(palette[0]))];
}

QString vodInitial(const QString &displayTitle)
{
    const QString trimmed = displayTitle.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

MovieGridModel::MovieGridModel(VodEnrichment *enrichment, QObject *parent)
    : QAbstractListModel(parent), m_enrichment(enrichment)
{
}

int MovieGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

// Null for a row outside the list and for a position outside the stored entries. The pointer leads
// into m_entries, so it must not be kept across setList.
const M3UEntry *MovieGridModel::entryAt(int position) const
{
    if (position < 0 || position >= m_visible.size())
        return nullptr;
    const int stored = m_visible[position];
    return stored >= 0 && stored < m_entries.size() ? &m_entries[stored] : nullptr;
}

QString MovieGridModel::posterFor(const M3UEntry &entry, VodEnrichment &enrichment)
{
    // Without a record the entry's own image is the one candidate left.
    const std::optional<VisualMetadata> record = enrichment.metadataFor(VodEnrichment::contentIdFor(entry));
    const std::optional<QString> chosen = ImagePriorityResolver::resolveMoviePoster(
            record ? nonEmpty(record->fanartPosterUrl) : std::nullopt, nonEmpty(entry.logo),
            record ? nonEmpty(record->posterUrl) : std::nullopt);
    return chosen.value_or(QString());
}

QVariant MovieGridModel::data(const QModelIndex &index, int role) const
{
    const M3UEntry *entry = entryAt(index.row());
    if (!entry)
        return {};
    switch (role) {
    case TitleRole:
        return TitleNormalizer::forDisplay(entry->name);
    case YearRole: {
        const int year = MovieRecencySorter::yearForEntry(*entry);
        return year > 0 ? QString::number(year) : QString();
    }
    case PosterRole:
        return m_enrichment ? posterFor(*entry, *m_enrichment) : entry->logo.toString();
    case AccentRole:
        return QColor::fromRgba(vodGroupAccent(entry->group));
    case InitialRole:
        return vodInitial(TitleNormalizer::forDisplay(entry->name));
    case HistoryIdRole:
        return entryIdForM3UEntry(*entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> MovieGridModel::roleNames() const
{
    return {{TitleRole, "title"},     {YearRole, "year"},       {PosterRole, "poster"},
            {AccentRole, "accent"},   {InitialRole, "initial"}, {HistoryIdRole, "historyId"}};
}

void MovieGridModel::setList(const M3UEntryList &entries, const QList<int> &visible)
{
    beginResetModel();
    m_entries = entries;
    m_visible = visible;
    endResetModel();
}

void MovieGridModel::refreshPosters()
{
    // An empty list has no last row: its index would be -1.
    if (!m_visible.isEmpty())
        emit dataChanged(index(0), index(int(m_visible.size()) - 1), {PosterRole});
}

} // namespace tesk
