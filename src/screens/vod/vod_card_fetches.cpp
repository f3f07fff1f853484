/*
 * Turns two grid events, a new list and a moved focus, into requests to the metadata enrichment.
 * Both ask for one title at once and queue the cards near it; a focus move also warms the posters
 * already known.
 */
#include "screens/vod/vod_card_fetches.h"

#include "platform/async/async.h"
#include "shell/ui/cached_image.h"
#include "screens/vod/vod_enrichment.h"

namespace tesk {

void requestFirstCardFetches(VodEnrichment &enrichment, const QList<M3UEntry> &first, bool isMovie, int count)
{
    // Clearing has to come first, or it would drop the requests queued below.
    enrichment.clearQueue();
    enrichment.warmFromDiskEntries(first, count);
    enrichment.enqueueFetches(first, isMovie, count);
    if (!first.isEmpty())
        enrichment.enqueueFetch(first.first(), isMovie, true);
}

void requestFocusFetches(VodEnrichment &enrichment, const M3UEntry &focused, const QList<M3UEntry> &around,
                         bool isMovie, int count, const std::function<void(QStringList)> &prewarm, const char *what)
{
    enrichment.enqueueFetch(focused, isMovie, true);
    QStringList posters;
    for (const M3UEntry &entry : around) {
        if (const std::optional<VisualMetadata> record = enrichment.metadataFor(VodEnrichment::contentIdFor(entry));
            record && record->posterUrl && !record->posterUrl->isEmpty())
            posters << *record->posterUrl;
        if (!entry.logo.isEmpty())
            posters << entry.logo;
    }
    // Queued before the early return, so that cards without a known poster are still looked up.
    enrichment.enqueueFetches(around, isMovie, count);
    if (posters.isEmpty())
        return;
    if (prewarm)
        prewarm(posters);
    else
        detach(CachedImage::prewarmPosters(posters), what);
}

} // namespace tesk
