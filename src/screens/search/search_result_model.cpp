/*
 * Supplies the result lists of the search view: a model of rails, each owning a model of cards,
 * and the rule that picks a card's picture. Pictures are not stored but worked out from the entry
 * and the enrichment service on each read, so refresh only has to announce that they may differ.
 * The rails are updated in place while their titles stay the same, which spares the views a
 * rebuild on each partial result. The enrichment pointer is not owned and is dereferenced for the
 * picture roles, so it must be valid whenever those are read.
 */
#include "screens/search/search_result_model.h"

#include "platform/i18n/app_strings.h"

#include "metadata/image_priority_resolver.h"
#include "metadata/tmdb_enrichment_service.h"
#include "shell/ui/image_provider.h"

#include <QUrl>

namespace tesk {

namespace {

// Turns an empty string into no value, so that the resolver sees a missing logo as missing.
std::optional<QString> optionalText(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

bool posterFilled(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

QString placeholderIconFor(ContentSection section)
{
    switch (section) {
    case ContentSection::movies:
        return QStringLiteral("movie");
    case ContentSection::series:
        return QStringLiteral("tv");
    case ContentSection::live:
    case ContentSection::channels247:
    case ContentSection::radio:
        break;
    }
    return QStringLiteral("play_arrow");
}

// A plain network image of the logo (no store), for the touch rows.
QString thumbnailOf(const QString &logo)
{
    // QUrl gives the scheme in lower case, so "HTTP" passes as well. A logo with another scheme or
    // none gives an empty source.
    const QString scheme = QUrl(logo).scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QString();
    return ImageProvider::sourceFor(logo);
}

} // namespace

// Picks address and cover by section: films may use their logo at once, series only after the
// lookup has closed, and other sections have nothing but the logo. An empty address leaves the
// card with its placeholder icon.
SearchResultPoster SearchResultPoster::of(const M3UEntry &entry, const TmdbEnrichmentService &enrichment)
{
    SearchResultPoster poster;
    poster.placeholderIcon = placeholderIconFor(entry.section);
    const QString id = TmdbEnrichmentService::contentIdFor(entry);
    if (entry.section == ContentSection::movies) {
        const std::optional<VisualMetadata> meta = enrichment.metadataFor(id);
        const std::optional<QString> tmdbPoster = meta ? meta->posterUrl : std::nullopt;
        const std::optional<QString> chosen = ImagePriorityResolver::resolveMoviePoster(
                meta ? meta->fanartPosterUrl : std::nullopt, optionalText(entry.logo), tmdbPoster, optionalText(entry.logo));
        poster.address = chosen.value_or(QString());
        // Depends on whether a TMDB poster is known, not on which address the resolver chose.
        poster.cover = posterFilled(tmdbPoster);
        return poster;
    }
    if (entry.section == ContentSection::series) {
        const std::optional<VisualMetadata> meta = enrichment.metadataFor(id);
        const std::optional<QString> chosen = ImagePriorityResolver::resolveSeriesPosterTmdbOnly(
                meta ? meta->fanartPosterUrl : std::nullopt, meta ? meta->posterUrl : std::nullopt);
        if (posterFilled(chosen)) {
            poster.address = *chosen;
            poster.cover = true;
            return poster;
        }
        // Only while a lookup may still bring a poster: without keys, with the switch
        // off or after a failure the logo shows instead of a placeholder for ever.
        if (enrichment.isLookupOpen(id))
            return poster;
        // A logo the resolver rejects for series leaves the address empty.
        if (!entry.logo.isEmpty() && !ImagePriorityResolver::isInvalidSeriesPosterSource(entry.logo))
            poster.address = entry.logo;
        return poster;
    }
    poster.address = entry.logo;
    return poster;
}

SearchResultModel::SearchResultModel(const TmdbEnrichmentService *enrichment, QObject *parent)
    : QAbstractListModel(parent), m_enrichment(enrichment)
{
}

void SearchResultModel::setEntries(M3UEntryList entries)
{
    // Compared before the move, which replaces the old list. The reset happens either way, but
    // countChanged is emitted only for a different size.
    const bool countChange = entries.size() != m_entries.size();
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
    if (countChange)
        emit countChanged();
}

void SearchResultModel::refresh()
{
    // Only these two roles depend on the enrichment; the others follow from the entry alone. An
    // empty model is skipped because it has no first or last row to name.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size()) - 1), {PosterRole, CoverRole});
}

int SearchResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant SearchResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const M3UEntry &entry = m_entries[index.row()];
    switch (role) {
    case NameRole:
        // A series entry shows the title of its series when it has one, and its own name
        // otherwise.
        if (entry.section == ContentSection::series && entry.seriesTitle && !entry.seriesTitle->isEmpty())
            return *entry.seriesTitle;
        return entry.name;
    case GroupRole:
        return entry.group;
    case PosterRole:
        // Each picture role resolves the poster afresh, so a read after refresh sees the latest
        // metadata.
        return SearchResultPoster::of(entry, *m_enrichment).address;
    case CoverRole:
        return SearchResultPoster::of(entry, *m_enrichment).cover;
    case PlaceholderIconRole:
        return SearchResultPoster::of(entry, *m_enrichment).placeholderIcon;
    case ThumbnailRole:
        return thumbnailOf(entry.logo);
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchResultModel::roleNames() const
{
    return {{NameRole, "name"},         {GroupRole, "group"},
            {PosterRole, "poster"},     {CoverRole, "cover"},
            {PlaceholderIconRole, "placeholderIcon"}, {ThumbnailRole, "thumbnail"}};
}

SearchSectionModel::SearchSectionModel(const TmdbEnrichmentService *enrichment, QObject *parent)
    : QAbstractListModel(parent), m_enrichment(enrichment)
{
}

// Takes new results with as little disturbance as possible. With the same titles in the same order
// the rails and their models stay, and only those with other entries are refilled; any other
// change resets the whole model. If a pass adds three series, for example, the film rail is left
// untouched.
void SearchSectionModel::setSections(const QList<SearchResultSection> &sections)
{
    bool sameTitles = qsizetype(m_rails.size()) == sections.size();
    for (qsizetype i = 0; sameTitles && i < sections.size(); ++i)
        sameTitles = m_rails[size_t(i)].title == sections[i].title;
    if (sameTitles) {
        for (qsizetype i = 0; i < sections.size(); ++i) {
            Rail &rail = m_rails[size_t(i)];
            if (rail.items->entries().size() == sections[i].items.size()) {
                bool same = true;
                // Entries count as the same when url and name match at each position, so a mere
                // change of order refills the rail too.
                for (qsizetype j = 0; same && j < sections[i].items.size(); ++j)
                    same = rail.items->entries()[j].url == sections[i].items[j].url
                           && rail.items->entries()[j].name == sections[i].items[j].name;
                if (same)
                    continue;
            }
            rail.items->setEntries(sections[i].items);
            // The card model announces its own reset; this tells the views of the rail model that
            // its count may differ.
            emit dataChanged(index(int(i)), index(int(i)), {CountRole});
        }
        return;
    }
    const bool countChange = qsizetype(m_rails.size()) != sections.size();
    beginResetModel();
    std::vector<Rail> rails;
    for (const SearchResultSection &section : sections) {
        // The unique_ptr owns the model although it also has a QObject parent: a child that is
        // deleted first removes itself from its parent, so it is not deleted twice.
        Rail rail{section.title, section.icon, std::make_unique<SearchResultModel>(m_enrichment, this)};
        rail.items->setEntries(section.items);
        rails.push_back(std::move(rail));
    }
    // The old rails' models go after the views have let go of them.
    for (Rail &old : m_rails)
        old.items.release()->deleteLater();
    m_rails = std::move(rails);
    endResetModel();
    if (countChange)
        emit countChanged();
}

// Gives null for an index out of range; browseKeys keeps its indices within the rail count before
// it dereferences the result.
SearchResultModel *SearchSectionModel::rail(int index) const
{
    return index >= 0 && size_t(index) < m_rails.size() ? m_rails[size_t(index)].items.get() : nullptr;
}

void SearchSectionModel::refresh()
{
    for (Rail &rail : m_rails)
        rail.items->refresh();
}

int SearchSectionModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rails.size());
}

QVariant SearchSectionModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_rails.size())
        return {};
    const Rail &rail = m_rails[size_t(index.row())];
    switch (role) {
    case TitleRole:
        // The section's name is a Spanish key ("Películas"), shown translated.
        return AppStrings::tr(rail.title);
    case IconRole:
        return rail.icon;
    case CountRole:
        return rail.items->count();
    case ItemsRole:
        // Hands out a plain pointer. The rail still owns the model, which lives until a reset
        // replaces the rails.
        return QVariant::fromValue<QObject *>(rail.items.get());
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchSectionModel::roleNames() const
{
    return {{TitleRole, "title"}, {IconRole, "icon"}, {CountRole, "count"}, {ItemsRole, "items"}};
}

} // namespace tesk
