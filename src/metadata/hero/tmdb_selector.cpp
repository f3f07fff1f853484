/*
 * Keeps one title's enriched record in step with the enrichment service and offers it to QML as a
 * property map. A new content id and the service's change signal both lead to select(), which
 * reads the record again and compares it with the held copy before it signals. The pictures come
 * from a two-step fallback in which an empty text counts the same as a missing one.
 */
#include "metadata/hero/tmdb_selector.h"

#include "metadata/tmdb_enrichment_service.h"

namespace tesk {

namespace {

QString firstNonEmpty(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (a && !a->isEmpty())
        return *a;
    if (b && !b->isEmpty())
        return *b;
    return QString();
}

QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

TmdbSelector::TmdbSelector(QObject *parent) : TmdbSelector(nullptr, parent) {}

TmdbSelector::TmdbSelector(TmdbEnrichmentService *service, QObject *parent)
    : QObject(parent), m_service(service ? service : &TmdbEnrichmentService::instance())
{
    // The service may announce any title's change, so the filter sits in onRecordChanged().
    // Passing this as receiver ends the connection when the selector is destroyed.
    connect(m_service, &TmdbEnrichmentService::recordChanged, this, &TmdbSelector::onRecordChanged);
}

void TmdbSelector::setContentId(const QString &contentId)
{
    if (contentId == m_contentId)
        return;
    m_contentId = contentId;
    // Emitted before select(), so a handler of this signal still finds the previous title's
    // record; the new one is announced by recordChanged().
    emit contentIdChanged();
    select();
}

void TmdbSelector::onRecordChanged(const QString &contentId)
{
    // An empty id: every record went at once.
    if (contentId.isEmpty() || contentId == m_contentId)
        select();
}

void TmdbSelector::select()
{
    std::optional<VisualMetadata> record;
    // With an empty id, or once the service is gone and the QPointer is null, the record stays
    // none, which clears the one held.
    if (m_service && !m_contentId.isEmpty())
        record = m_service->metadataFor(m_contentId);
    // Two nones compare equal, so moving between two titles without a record emits nothing.
    if (record == m_record)
        return;
    // Stored before the signal, because bindings read the record back while it is emitted.
    m_record = std::move(record);
    emit recordChanged();
}

QString TmdbSelector::backdropOf(const VisualMetadata &record)
{
    return firstNonEmpty(record.backdropUrl, record.fanartBackdropUrl);
}

QString TmdbSelector::posterOf(const VisualMetadata &record)
{
    return firstNonEmpty(record.posterUrl, record.fanartPosterUrl);
}

QVariantMap TmdbSelector::recordMap() const
{
    if (!m_record)
        return {};
    const VisualMetadata &r = *m_record;
    // A missing text becomes an invalid QVariant, while "backdrop" and "poster" are always
    // strings, possibly empty.
    return {
            {QStringLiteral("title"), optionalText(r.title)},
            {QStringLiteral("overview"), optionalText(r.overview)},
            {QStringLiteral("posterUrl"), optionalText(r.posterUrl)},
            {QStringLiteral("backdropUrl"), optionalText(r.backdropUrl)},
            {QStringLiteral("fanartPosterUrl"), optionalText(r.fanartPosterUrl)},
            {QStringLiteral("fanartBackdropUrl"), optionalText(r.fanartBackdropUrl)},
            {QStringLiteral("year"), optionalText(r.year)},
            {QStringLiteral("rating"), r.rating ? QVariant(*r.rating) : QVariant()},
            {QStringLiteral("runtimeMinutes"), r.runtimeMinutes ? QVariant(*r.runtimeMinutes) : QVariant()},
            {QStringLiteral("genres"), r.genres},
            {QStringLiteral("actors"), r.actors},
            {QStringLiteral("directors"), r.directors},
            {QStringLiteral("backdrop"), backdropOf(r)},
            {QStringLiteral("poster"), posterOf(r)},
    };
}

} // namespace tesk
