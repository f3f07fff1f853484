#pragma once

#include <QString>

#include <cstddef>

namespace tesk {

// A Material Design icon name as the views' TeskIcon draws it: "play_arrow"_icon. The
// suffix marks the text as an icon name, so the icon check finds every name the program
// hands to a view.
inline QString operator""_icon(const char *name, std::size_t size)
{
    return QString::fromLatin1(name, qsizetype(size));
}

} // namespace tesk
