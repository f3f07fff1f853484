#pragma once

#include <QtGlobal>

namespace tesk {

// One hour in the milliseconds guide times are kept in.
inline constexpr qint64 kHourMs = 3'600'000;

} // namespace tesk
