#pragma once

#include "core/content/models/m3u_entry.h"

#include <QString>

#include <optional>

namespace tesk {

// The one-line label of an episode card: the entry's own episode title, else the
// title written after its SxxEyy marker, else the TMDB title, else (without a marker)
// the entry's name, else "T<season> · E<episode>".
QString episodeLabelFor(const M3UEntry &entry, const std::optional<QString> &tmdbTitle);

} // namespace tesk
