/*
 * Gives the load statuses their names and makes changed copies of the index state, leaving the
 * original as it was.
 */
#include "playlist/tesk_playlist_index_state.h"

namespace tesk {

QString teskLoadStatusName(TeskLoadStatus status)
{
    switch (status) {
    case TeskLoadStatus::idle:
        return QStringLiteral("idle");
    case TeskLoadStatus::loading:
        return QStringLiteral("loading");
    case TeskLoadStatus::ready:
        return QStringLiteral("ready");
    case TeskLoadStatus::error:
        return QStringLiteral("error");
    }
    return QStringLiteral("idle");
}

TeskPlaylistIndexState TeskPlaylistIndexState::copyWith(const Changes &changes) const
{
    TeskPlaylistIndexState next = *this;
    if (changes.status)
        next.status = *changes.status;
    // An unset field means "keep", so a change of status alone carries the old message along.
    if (changes.errorMsg)
        next.errorMsg = changes.errorMsg;
    if (changes.loadedCount)
        next.loadedCount = *changes.loadedCount;
    if (changes.activeSeriesKey)
        next.activeSeriesKey = changes.activeSeriesKey;
    if (changes.activeSeason)
        next.activeSeason = changes.activeSeason;
    // The clear flags are needed because an unset key already means "keep". They come last and
    // win: a key passed together with clearSeriesKey ends up empty.
    if (changes.clearSeriesKey)
        next.activeSeriesKey.reset();
    if (changes.clearSeason)
        next.activeSeason.reset();
    return next;
}

} // namespace tesk
