/*
 * Serves a list of series to a Qt view as rows, working out each card's texts, colour and poster
 * when the view asks for a role. The poster and the spinner come from one decision, posterFor,
 * made afresh from the enrichment's record and lookup state and not stored here. That is why
 * refreshPosters just announces those two roles for the view to read them again. Replacing the
 * list goes through a full model reset.
 */
#include "screens/series/series_grid_model.h"

#include "catalog/classification/title_normalizer.h"
#include "platform/i18n/app_strings.h"
#include "metadata/image_priority_resolver.h"
#include "screens/vod/vod_enrichment.h"
#include "screens/vod/vod_series_entry.h"
#include "screens/movies/movie_grid_model.h"

#include <QColor>

namespace tesk {

SeriesGridModel::SeriesGridModel(VodEnrichment *enrichment, QObject *parent)
    : QAbstractListModel(parent), m_enrichment(enrichment)
{
}

int SeriesGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_series.size());
}

const SeriesGroup *SeriesGridModel::seriesAt(int position) const
{
    // The pointer leads into m_series, so it must not be kept past the next setList.
    return position >= 0 && position < m_series.size() ? &m_series[position] : nullptr;
}

SeriesGridModel::Poster SeriesGridModel::posterFor(const SeriesGroup &series, VodEnrichment &enrichment)
{
    const QString contentId = VodEnrichment::contentIdFor(seriesMetadataEntry(series));
    const std::optional<VisualMetadata> record = enrichment.metadataFor(contentId);
    // An address that is present but empty counts as none for the resolver.
    const auto nonEmpty = [](const std::optional<QString> &text) {
        return text && !text->isEmpty() ? text : std::nullopt;
    };
    const std::optional<QString> chosen = ImagePriorityResolver::resolveSeriesPosterTmdbOnly(
            record ? nonEmpty(record->fanartPosterUrl) : std::nullopt, record ? nonEmpty(record->posterUrl) : std::nullopt);
    // The order matters: a known poster wins over an open lookup, so such a card never spins, and
    // the logo has to wait until the lookup has ended.
    if (chosen && !chosen->isEmpty())
        return {*chosen, false};
    if (enrichment.isLookupOpen(contentId))
        return {QString(), true};
    if (!series.logo.isEmpty() && !ImagePriorityResolver::isInvalidSeriesPosterSource(series.logo))
        return {series.logo, false};
    return {};
}

QVariant SeriesGridModel::data(const QModelIndex &index, int role) const
{
    const SeriesGroup *series = seriesAt(index.row());
    if (!series)
        return {};
    switch (role) {
    case TitleRole:
        return TitleNormalizer::forDisplay(series->title);
    case SubtitleRole:
        // Three seasons with 24 episodes in all give "3T · 24ep" in the untranslated text.
        return AppStrings::tr(QStringLiteral("{s}T · {e}ep"))
                .replace(QStringLiteral("{s}"), QString::number(series->seasons.size()))
                .replace(QStringLiteral("{e}"), QString::number(series->totalEpisodes()));
    case PosterRole:
        // Without an enrichment the logo goes out as it is, since the check for episode stills
        // sits in posterFor.
        return m_enrichment ? posterFor(*series, *m_enrichment).address : series->logo.toString();
    case SpinningRole:
        return m_enrichment && posterFor(*series, *m_enrichment).spinning;
    case AccentRole:
        return QColor::fromRgba(vodGroupAccent(series->group));
    case InitialRole:
        return vodInitial(TitleNormalizer::forDisplay(series->title));
    default:
        return {};
    }
}

QHash<int, QByteArray> SeriesGridModel::roleNames() const
{
    return {{TitleRole, "title"},   {SubtitleRole, "subtitle"}, {PosterRole, "poster"},
            {SpinningRole, "spinning"}, {AccentRole, "accent"}, {InitialRole, "initial"}};
}

void SeriesGridModel::setList(const QList<SeriesGroup> &series)
{
    beginResetModel();
    m_series = series;
    endResetModel();
}

void SeriesGridModel::refreshPosters()
{
    // An empty list has no first or last row to name in the signal.
    if (!m_series.isEmpty())
        emit dataChanged(index(0), index(int(m_series.size()) - 1), {PosterRole, SpinningRole});
}

} // namespace tesk
