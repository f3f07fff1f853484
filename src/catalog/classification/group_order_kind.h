#pragma once

#include <QString>

namespace tesk {

// The content kinds whose group order is chosen separately. The names are part of a
// stored preference key, so they are fixed as written.
enum class GroupOrderKind { liveTv, movie, series, radio, unknown };

// "liveTv", "movie", "series", "radio" or "unknown".
QString groupOrderKindName(GroupOrderKind type);

} // namespace tesk
