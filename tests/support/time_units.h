#pragma once

#include <QtGlobal>

namespace tesk::testing {

// Guide and clock times in the tests are milliseconds since the epoch, as the code keeps them.
inline constexpr qint64 kMinute = 60'000;
inline constexpr qint64 kHour = 60 * kMinute;

} // namespace tesk::testing
