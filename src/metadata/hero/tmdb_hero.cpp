/*
 * Keeps the current hero panel for QML and remakes it whenever an input or the enrichment service
 * changes. The film and series heroes store their subject, ask the service for its record when the
 * subject is a new one, and call rebuild(). That calls their build(), which picks the enriched
 * panel if the record is in memory and the playlist panel if not. The base class compares the
 * result with the panel it holds and signals only a difference.
 */
#include "metadata/hero/tmdb_hero.h"

#include "metadata/tmdb_enrichment_service.h"

namespace tesk {

TmdbHeroState::TmdbHeroState(TmdbEnrichmentService *service, QObject *parent)
    : QObject(parent), m_service(service ? service : &TmdbEnrichmentService::instance())
{
    // No rebuild() here: build() is pure virtual in this class and the derived part does not exist
    // yet during this constructor. The panel stays at its defaults until a setter or a
    // notification.
    connect(m_service, &TmdbEnrichmentService::changed, this, &TmdbHeroState::rebuild);
}

TmdbEnrichmentService &TmdbHeroState::service() const
{
    // The QPointer turns null if the given service is destroyed; calls then go to the shared one.
    return m_service ? *m_service : TmdbEnrichmentService::instance();
}

void TmdbHeroState::rebuild()
{
    HeroContent content = build();
    // All properties share one signal, so each emission makes QML read every bound property again.
    // Service notifications about other titles usually end here.
    if (content == m_content)
        return;
    m_content = std::move(content);
    emit changed();
}

QString TmdbHeroState::backgroundKind() const
{
    switch (m_content.background) {
    case HeroContent::Background::backdrop:
        return QStringLiteral("backdrop");
    case HeroContent::Background::blurred:
        return QStringLiteral("blurred");
    case HeroContent::Background::gradient:
        break;
    }
    return QStringLiteral("gradient");
}

QString TmdbHeroState::ratingText() const
{
    return m_content.rating ? HeroContentBuilder::ratingText(*m_content.rating) : QString();
}

QColor TmdbHeroState::ratingColor() const
{
    // Without a rating the colour is an invalid QColor, so hasRating has to be checked first.
    return m_content.rating ? HeroContentBuilder::ratingColour(*m_content.rating) : QColor();
}

QVariantList TmdbHeroState::metaRows() const
{
    QVariantList rows;
    for (const HeroContent::MetaRow &row : m_content.metaRows)
        rows << QVariantMap{{QStringLiteral("label"), row.label}, {QStringLiteral("value"), row.value}};
    return rows;
}

TmdbMovieHero::TmdbMovieHero(QObject *parent) : TmdbMovieHero(nullptr, parent) {}

TmdbMovieHero::TmdbMovieHero(TmdbEnrichmentService *service, QObject *parent) : TmdbHeroState(service, parent) {}

void TmdbMovieHero::setEntry(const M3UEntry &entry)
{
    // Compared before m_entry is overwritten. With the same address no new request is made, but
    // the entry is still stored and the panel rebuilt, so a changed name or logo shows.
    const bool ask = !m_entry || m_entry->url != entry.url;
    m_entry = entry;
    if (ask)
        service().enqueueFetch(entry, true, true);
    rebuild();
}

void TmdbMovieHero::setShowHint(bool show)
{
    if (show == m_showHint)
        return;
    m_showHint = show;
    rebuild();
}

HeroContent TmdbMovieHero::build() const
{
    // Before the first film the panel is a default HeroContent, equal to the initial one, so
    // nothing is signalled.
    if (!m_entry)
        return {};
    if (const std::optional<VisualMetadata> record = service().metadataFor(TmdbEnrichmentService::contentIdFor(*m_entry)))
        return HeroContentBuilder::enriched(*record, m_entry->group, m_showHint, QString(), std::nullopt);
    return HeroContentBuilder::baseMovie(*m_entry, m_showHint);
}

TmdbSeriesHero::TmdbSeriesHero(QObject *parent) : TmdbSeriesHero(nullptr, parent) {}

TmdbSeriesHero::TmdbSeriesHero(TmdbEnrichmentService *service, QObject *parent) : TmdbHeroState(service, parent) {}

void TmdbSeriesHero::setGroup(const SeriesGroup &group)
{
    // Series are told apart by title alone; new episodes under the same title refresh the counts
    // without another request.
    const bool ask = !m_group || m_group->title != group.title;
    m_group = group;
    if (ask)
        service().enqueueFetch(group.metadataEntry(), false, true);
    rebuild();
}

void TmdbSeriesHero::setInputs(const SeriesHeroInputs &inputs)
{
    if (inputs == m_inputs)
        return;
    m_inputs = inputs;
    rebuild();
}

HeroContent TmdbSeriesHero::build() const
{
    if (!m_group)
        return {};
    // The id comes from the same metadataEntry() that setGroup() sent with the request, so the
    // lookup finds the record that request stores.
    const QString contentId = TmdbEnrichmentService::contentIdFor(m_group->metadataEntry());
    if (const std::optional<VisualMetadata> record = service().metadataFor(contentId))
        return HeroContentBuilder::enriched(*record, m_group->group, m_inputs.showHint,
                                            HeroContentBuilder::seriesSubtitle(*m_group), m_inputs);
    return HeroContentBuilder::baseSeries(*m_group, m_inputs);
}

} // namespace tesk
