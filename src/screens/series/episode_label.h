#pragma once

#include "content/models/m3u_entry.h"

#include <QString>

#include <optional>

namespace tesk {

// The one-line label of an episode card: the entry's own episode title, else the
// title written after its SxxEyy marker, else the TMDB title, else (without a marker)
// the entry's name, else "T<season> · E<episode>" (in the interface language).
QString episodeLabelFor(const M3UEntry &entry, const std::optional<QString> &tmdbTitle);

// The Spanish text `key` translated, its "{s}" and "{e}" replaced by the season and
// episode numbers (for "Reproducir T{s}E{e}" and the like).
QString withEpisodeNumbers(const QString &key, int season, int episode);

} // namespace tesk
