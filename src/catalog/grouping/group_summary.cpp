/*
 * Converts SmartGroupMode to and from its stored name through one table, whose order must follow
 * the enumerators because the position is the value; an unknown name gives nullopt.
 */
#include "catalog/grouping/group_summary.h"

#include <array>

namespace tesk {

namespace {
constexpr std::array<const char *, 4> kModeNames{"provider", "alphabetic", "classic", "smart"};
}

QString smartGroupModeName(SmartGroupMode mode)
{
    return QString::fromLatin1(kModeNames[std::size_t(mode)]);
}

std::optional<SmartGroupMode> smartGroupModeFromName(const QString &name)
{
    for (std::size_t i = 0; i < kModeNames.size(); ++i) {
        if (name == QLatin1String(kModeNames[i]))
            return SmartGroupMode(i);
    }
    return std::nullopt;
}

} // namespace tesk
