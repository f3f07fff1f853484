/*
 * Backs the seasons view with two nested list models: one row per season, and in each row a model
 * of that season's cards, built on first request. The card models store only playlist entries and
 * ask the outer model for label and image, which it combines from the entry and the TMDB data
 * found under the series' id. A change of series, of focused season or of the enrichment leads to
 * a request for titles, and their arrival redraws the cards already built.
 */
#include "screens/series/season_rows.h"

#include "platform/i18n/app_strings.h"

#include "content/history/entry_ids.h"
#include "metadata/tmdb_episode_titles.h"
#include "platform/async/async.h"
#include "screens/vod/vod_enrichment.h"
#include "screens/vod/vod_series_entry.h"
#include "screens/series/episode_label.h"

namespace tesk {

EpisodeRowModel::EpisodeRowModel(const SeasonRows *rows, int season, M3UEntryList episodes, QObject *parent)
    : QAbstractListModel(parent), m_rows(rows), m_season(season), m_episodes(std::move(episodes))
{
}

int EpisodeRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_episodes.size());
}

QVariant EpisodeRowModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= m_episodes.size())
        return {};
    const M3UEntry &entry = m_episodes[index.row()];
    switch (role) {
    case LabelRole:
        return m_rows->labelFor(m_season, entry, index.row());
    case NumberRole:
        // Padded to two digits: 5 gives "E05", while 112 stays "E112".
        return QStringLiteral("E%1").arg(SeasonRows::episodeNumberOf(entry, index.row()), 2, 10, QLatin1Char('0'));
    case ImageRole:
        return m_rows->imageFor(m_season, entry, index.row());
    case HistoryIdRole:
        return entryIdForM3UEntry(entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> EpisodeRowModel::roleNames() const
{
    return {{LabelRole, "label"}, {NumberRole, "number"}, {ImageRole, "image"}, {HistoryIdRole, "historyId"}};
}

void EpisodeRowModel::refresh()
{
    // An empty model has no last row to name. Number and history id are left out because they come
    // from the playlist entry alone.
    if (!m_episodes.isEmpty())
        emit dataChanged(index(0), index(int(m_episodes.size()) - 1), {LabelRole, ImageRole});
}

SeasonRows::SeasonRows(VodEnrichment *enrichment, TmdbEpisodeTitles *titles, QObject *parent)
    : QAbstractListModel(parent), m_enrichment(enrichment), m_titles(titles)
{
    // The titles are asked for as soon as the series' TMDB id arrives.
    if (m_enrichment)
        connect(m_enrichment, &VodEnrichment::changed, this, &SeasonRows::ensureEpisodeTitles);
    if (m_titles)
        connect(m_titles, &TmdbEpisodeTitles::changed, this, &SeasonRows::refreshCards);
}

int SeasonRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_seasonNumbers.size());
}

QVariant SeasonRows::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= m_seasonNumbers.size())
        return {};
    switch (role) {
    case NumberRole:
        return m_seasonNumbers[row];
    case TitleRole:
        return AppStrings::tr(QStringLiteral("Temporada {n}")).replace(QStringLiteral("{n}"), QString::number(m_seasonNumbers[row]));
    case CountTextRole:
        return countTextFor(row);
    case EpisodesRole:
        return QVariant::fromValue(static_cast<QObject *>(episodesOf(row)));
    default:
        return {};
    }
}

QHash<int, QByteArray> SeasonRows::roleNames() const
{
    return {{NumberRole, "number"}, {TitleRole, "title"}, {CountTextRole, "countText"}, {EpisodesRole, "episodes"}};
}

EpisodeRowModel *SeasonRows::episodesOf(int seasonPosition) const
{
    if (!m_series || seasonPosition < 0 || seasonPosition >= m_rows.size())
        return nullptr;
    // An empty slot means the season has not been shown yet. The new model is a child of this
    // object, so the list holds plain pointers and setSeries() has to delete the models itself
    // when it drops them.
    if (!m_rows[seasonPosition]) {
        const int number = m_seasonNumbers[seasonPosition];
        // find() is used unchecked, which relies on every number from sortedSeasons() being a key
        // of the same series.
        m_rows[seasonPosition] = new EpisodeRowModel(this, number, m_series->seasons.find(number)->toList(),
                                                     const_cast<SeasonRows *>(this));
    }
    return m_rows[seasonPosition];
}

void SeasonRows::setSeries(const SeriesGroup *series)
{
    // Equal title, group and episode total count as the same series, so the panel can call this on
    // every sync without resetting the views.
    if (series && m_series && series->title == m_series->title && series->group == m_series->group
        && series->totalEpisodes() == m_series->totalEpisodes())
        return;
    beginResetModel();
    // The views may still hold the old rows until the reset ends.
    for (EpisodeRowModel *row : std::as_const(m_rows))
        if (row)
            row->deleteLater();
    m_rows.clear();
    m_series.reset();
    m_seasonNumbers.clear();
    if (series) {
        m_series = *series;
        m_seasonNumbers = series->sortedSeasons();
        m_rows.resize(m_seasonNumbers.size(), nullptr);
    }
    // Forgetting the last request lets the call below ask for the new series' focused season.
    m_askedKey.clear();
    endResetModel();
    ensureEpisodeTitles();
}

void SeasonRows::setFocus(int seasonPosition, int episodePosition, bool active)
{
    // An unchanged focus must emit nothing, or each sync of the panel would make the view scroll
    // again.
    if (seasonPosition == m_season && episodePosition == m_episode && active == m_active)
        return;
    const int previous = m_season;
    const bool seasonChanged = seasonPosition != m_season;
    m_season = seasonPosition;
    m_episode = episodePosition;
    m_active = active;
    emit focusChanged();
    // Only the headers of the seasons the focus left and entered change.
    for (int row : {previous, m_season})
        if (row >= 0 && row < m_seasonNumbers.size())
            emit dataChanged(index(row), index(row), {CountTextRole});
    emit scrollRequested();
    // Titles are requested per season, so a move within one season needs no new request.
    if (seasonChanged)
        ensureEpisodeTitles();
}

QString SeasonRows::countTextFor(int seasonPosition) const
{
    if (!m_series || seasonPosition < 0 || seasonPosition >= m_seasonNumbers.size())
        return {};
    const qsizetype count = m_series->seasons.find(m_seasonNumbers[seasonPosition])->size();
    // Positions count from zero: with position 3 focused in a season of 10 the header reads "4 /
    // 10".
    if (seasonPosition == m_season)
        return QString::number(m_episode + 1) + QStringLiteral(" / ") + QString::number(count);
    return AppStrings::tr(QStringLiteral("{n} episodios")).replace(QStringLiteral("{n}"), QString::number(count));
}

int SeasonRows::episodeNumberOf(const M3UEntry &entry, int position)
{
    // An entry without a number at position 2 counts as episode 3.
    return entry.episode.value_or(position + 1);
}

std::optional<QString> SeasonRows::seriesTmdbId() const
{
    if (!m_series || !m_enrichment)
        return std::nullopt;
    // The id comes from the entry seriesMetadataEntry() builds, which the panel also uses for its
    // fetches, so both refer to the same record.
    const std::optional<VisualMetadata> record =
            m_enrichment->metadataFor(VodEnrichment::contentIdFor(seriesMetadataEntry(*m_series)));
    return record ? record->tmdbId : std::nullopt;
}

// An episode without a number is looked up by its place in the season, as its card
// numbers it.
QString SeasonRows::labelFor(int season, const M3UEntry &entry, int position) const
{
    std::optional<QString> tmdbTitle;
    if (m_titles)
        if (const std::optional<QString> id = seriesTmdbId())
            tmdbTitle = m_titles->titleFor(id, season, episodeNumberOf(entry, position));
    return episodeLabelFor(entry, tmdbTitle);
}

QString SeasonRows::imageFor(int season, const M3UEntry &entry, int position) const
{
    // A missing id and a missing or empty still all fall through to the entry's logo.
    if (m_titles)
        if (const std::optional<QString> id = seriesTmdbId())
            if (const std::optional<QString> still = m_titles->stillFor(id, season, episodeNumberOf(entry, position));
                still && !still->isEmpty())
                return *still;
    return entry.logo;
}

void SeasonRows::ensureEpisodeTitles()
{
    if (!m_titles || m_season < 0 || m_season >= m_seasonNumbers.size())
        return;
    const std::optional<QString> id = seriesTmdbId();
    if (!id || id->isEmpty())
        return;
    const int season = m_seasonNumbers[m_season];
    const QString key = TmdbEpisodeTitles::key(*id, season);
    // Enrichment signals can come many times for one season, and the remembered key stops a
    // repeated request. Only the last key is kept, so returning to an earlier season asks again.
    if (key == m_askedKey)
        return;
    // Stored before the request starts, so a signal raised meanwhile does not start a second one.
    m_askedKey = key;
    detach(m_titles->ensureSeason(*id, season), "series: episode titles");
}

void SeasonRows::refreshCards()
{
    for (EpisodeRowModel *row : std::as_const(m_rows))
        if (row)
            row->refresh();
}

double SeasonRows::episodeScrollTarget(int episodePosition, double rowWidth, double maxExtent)
{
    // Centres the card in the row: episode 5 in a row 1000 wide gives 1030 - 500 + 98 + 24 = 652,
    // and episode 0 gives -378, which is raised to 0.
    const double target = episodePosition * kCardStep - rowWidth / 2 + kHalfCard + kRowPadding;
    // A negative extent is lifted to 0 first, because qBound needs an upper limit not below its
    // lower one.
    return qBound(0.0, target, qMax(0.0, maxExtent));
}

double SeasonRows::seasonScrollTarget(int seasonPosition, double listHeight, double maxExtent)
{
    // Centres the season block: position 2 in a list 600 high gives 412 + 103 - 300 = 215.
    const double target = seasonPosition * kSeasonBlockH + kSeasonBlockH / 2 - listHeight / 2;
    return qBound(0.0, target, qMax(0.0, maxExtent));
}

} // namespace tesk
