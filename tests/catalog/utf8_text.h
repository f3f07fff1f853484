#pragma once

#include <QString>

namespace tesk::testing {

// The catalogue tests' titles and groups are UTF-8 literals (accents, other scripts).
inline QString q(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace tesk::testing

using tesk::testing::q;
