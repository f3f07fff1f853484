#pragma once

#include "core/content/models/m3u_entry.h"
#include "core/content/models/playable_source.h"

#include <QString>

namespace tesk {

// The keys under which watch history, resume positions and remembered track choices
// are stored. Every screen and the player build them with these functions, so a
// title played from anywhere finds the same record; the format must not change.

// Lower-cased (Unicode, locale-independent), trimmed, every run of white space
// (Unicode spaces included) turned into one blank.
QString normalizeTitle(const QString &title);

// "radio_", "live_" or "movie_" + normalised title; "series_" + title + "_s<S>e<E>"
// for an episode with both numbers; "series_" + title when only one number is known.
// Without a title (and not a numbered episode) the address stands in, with its
// query emptied and its credentials (user info, Xtream Codes user and password
// segments) masked.
QString entryIdForSource(const PlayableSource &source);

// An id as this version builds it from one stored by an earlier version, whose
// address-based ids could hold credentials; other ids are returned unchanged.
QString credentialFreeEntryId(const QString &entryId);

// The id of the source PlayableSource::fromM3UEntry builds from `entry`.
QString entryIdForM3UEntry(const M3UEntry &entry);

} // namespace tesk
