#pragma once

#include "playlist/cache/char16_search.h"

#include <QStringView>

#include <array>
#include <cstddef>

namespace tesk {

// One attribute looked up in an "#EXTINF" line.
struct ExtinfAttribute {
    QStringView name;  // without `="`, e.g. u"group-title"
    QStringView value; // trimmed; empty when the line has none
    bool resolved = false;
};

// Fills each attribute with the first `name="value"` anywhere in the line (names
// case-sensitive, values without double quotes), trimmed; absent ones stay empty.
// Providers write attributes in any order and add their own, so position does
// not matter. Same result as searching `name="([^"]*)"` for each name; this scan
// is several times faster. Every occurrence of a name ends in `="`, so one pass
// over the `="` pairs (those inside values too) finds the first of every name.
// Whether `at` holds `name` (short ASCII), compared from its end, where names
// such as "tvg-name" and "group-title" differ first. Inline: the library's string
// comparison is a call per candidate, and a line has several.
inline bool endsWithName(const char16_t *at, const char16_t *name, qsizetype length)
{
    for (qsizetype i = length - 1; i >= 0; --i)
        if (at[i] != name[i])
            return false;
    return true;
}

template <size_t N>
void findExtinfAttributes(QStringView line, std::array<ExtinfAttribute, N> &attributes)
{
    using namespace char16_search;
    const char16_t *text = line.utf16();
    const qsizetype size = line.size();
    size_t unresolved = N;
    for (qsizetype equals = findPair(text, 0, size, u'=', u'"'); equals >= 0 && unresolved > 0;
         equals = findPair(text, equals + 1, size, u'=', u'"')) {
        const qsizetype valueStart = equals + 2;
        qsizetype closing = -2; // not searched yet
        for (ExtinfAttribute &attribute : attributes) {
            const qsizetype nameLength = attribute.name.size();
            if (attribute.resolved || equals < nameLength
                || !endsWithName(text + equals - nameLength, attribute.name.utf16(), nameLength))
                continue;
            if (closing == -2)
                closing = findUnit(text, valueStart, size, u'"');
            // Without a closing quote here there is none after it either: absent.
            if (closing >= 0)
                attribute.value = line.sliced(valueStart, closing - valueStart).trimmed();
            attribute.resolved = true;
            --unresolved;
        }
        if (closing == -1)
            break;
    }
}

// The value of one attribute (see findExtinfAttributes).
inline QStringView extinfAttribute(QStringView line, QStringView name)
{
    std::array<ExtinfAttribute, 1> attribute{{{name}}};
    findExtinfAttributes(line, attribute);
    return attribute[0].value;
}

} // namespace tesk
