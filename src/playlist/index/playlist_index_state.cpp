/*
 * Turns a load status into its lower-case name, and derives a new index state from an old one plus
 * a set of optional changes, leaving the old one untouched.
 */
#include "playlist/index/playlist_index_state.h"

namespace tesk {

QString indexLoadStatusName(IndexLoadStatus status)
{
    switch (status) {
    case IndexLoadStatus::idle:
        return QStringLiteral("idle");
    case IndexLoadStatus::loading:
        return QStringLiteral("loading");
    case IndexLoadStatus::ready:
        return QStringLiteral("ready");
    case IndexLoadStatus::error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("idle");
}

PlaylistIndexState PlaylistIndexState::copyWith(const Changes &changes) const
{
    PlaylistIndexState next = *this;
    if (changes.status)
        next.status = *changes.status;
    if (changes.errorMsg)
        next.errorMsg = changes.errorMsg;
    if (changes.loadedCount)
        next.loadedCount = *changes.loadedCount;
    if (changes.activeSeriesKey)
        next.activeSeriesKey = changes.activeSeriesKey;
    if (changes.activeSeason)
        next.activeSeason = changes.activeSeason;
    // Runs after the assignments: placed before them, a key given together with clearSeriesKey
    // would survive.
    if (changes.clearSeriesKey)
        next.activeSeriesKey.reset();
    if (changes.clearSeason)
        next.activeSeason.reset();
    return next;
}

} // namespace tesk
