#pragma once

#include <QByteArray>

namespace tesk::testing {

// A guide whose programmes open one inside the title of the one before, `levels`
// deep, with `text` in the innermost title: the shape that made each piece of text
// count once per level. `programme` is the start tag of each.
inline QByteArray nestedGuide(const QByteArray &programme, int levels, const QByteArray &text)
{
    return "<?xml version=\"1.0\"?>\n<tv>\n" + (programme + "<title>").repeated(levels) + text
        + QByteArray("</title></programme>").repeated(levels) + "\n</tv>\n";
}

} // namespace tesk::testing
