#pragma once

#include "playlist/parser/char16_search.h"
#include "platform/text/utf8_scan.h"

#include <QByteArrayView>
#include <QStringView>

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace tesk {

// One attribute looked up in an "#EXTINF" line, of a text (QStringView) or of its
// UTF-8 bytes (QByteArrayView).
template <typename View>
struct BasicExtinfAttribute {
    View name;  // without `="`, e.g. u"group-title" or "group-title"
    View value; // trimmed; empty when the line has none
    bool resolved = false;
};
using ExtinfAttribute = BasicExtinfAttribute<QStringView>;
using Utf8ExtinfAttribute = BasicExtinfAttribute<QByteArrayView>;

namespace extinf_detail {

inline qsizetype findEqualsQuote(QStringView line, qsizetype from)
{
    return char16_search::findPair(line.utf16(), from, line.size(), u'=', u'"');
}
inline qsizetype findEqualsQuote(QByteArrayView line, qsizetype from)
{
    return utf8_scan::findPair(line.data(), from, line.size(), '=', '"');
}
inline qsizetype findQuote(QStringView line, qsizetype from)
{
    return char16_search::findUnit(line.utf16(), from, line.size(), u'"');
}
inline qsizetype findQuote(QByteArrayView line, qsizetype from)
{
    return utf8_scan::findByte(line.data(), from, line.size(), '"');
}
inline QStringView trimmed(QStringView value)
{
    return value.trimmed();
}
inline QByteArrayView trimmed(QByteArrayView value)
{
    return utf8_scan::trimmed(value);
}

// Whether `line` holds `name` (short ASCII) right before `end`, compared from its end,
// where names such as "tvg-name" and "group-title" differ first. Inline: the library's
// string comparison is a call per candidate, and a line has several.
template <typename View>
bool endsWithName(View line, qsizetype end, View name)
{
    const auto *at = line.data() + end - name.size();
    for (qsizetype i = name.size() - 1; i >= 0; --i)
        if (at[i] != name.data()[i])
            return false;
    return true;
}

} // namespace extinf_detail

// Fills each attribute with the first `name="value"` anywhere in the line (names
// case-sensitive, values without double quotes), trimmed; absent ones stay empty.
// Providers write attributes in any order and add their own, so position does
// not matter. Same result as searching `name="([^"]*)"` for each name; this scan
// is several times faster. Every occurrence of a name ends in `="`, so one pass
// over the `="` pairs (those inside values too) finds the first of every name.
template <typename View, size_t N>
void findExtinfAttributes(std::type_identity_t<View> line, std::array<BasicExtinfAttribute<View>, N> &attributes)
{
    using namespace extinf_detail;
    size_t unresolved = N;
    for (qsizetype equals = findEqualsQuote(line, 0); equals >= 0 && unresolved > 0;
         equals = findEqualsQuote(line, equals + 1)) {
        const qsizetype valueStart = equals + 2;
        qsizetype closing = -2; // not searched yet
        for (BasicExtinfAttribute<View> &attribute : attributes) {
            const qsizetype nameLength = attribute.name.size();
            if (attribute.resolved || equals < nameLength || !endsWithName(line, equals, attribute.name))
                continue;
            if (closing == -2)
                closing = findQuote(line, valueStart);
            // Without a closing quote here there is none after it either: absent.
            if (closing >= 0)
                attribute.value = trimmed(line.sliced(valueStart, closing - valueStart));
            attribute.resolved = true;
            --unresolved;
        }
        if (closing == -1)
            break;
    }
}

// The same over a line's UTF-8 bytes, as the playlist scans read it: every line of
// a list passes here, so the `="` pairs are found sixteen bytes a step and a name is
// compared only when the byte before the `=` is its last.
template <size_t N>
void findExtinfAttributes(QByteArrayView line, std::array<Utf8ExtinfAttribute, N> &attributes)
{
    const char *text = line.data();
    const qsizetype size = line.size();
    size_t unresolved = N;
    // Whether the pair at `equals` ends the search.
    const auto pairAt = [&](qsizetype equals) {
        const qsizetype valueStart = equals + 2;
        qsizetype closing = -2; // not searched yet
        for (Utf8ExtinfAttribute &attribute : attributes) {
            const qsizetype nameLength = attribute.name.size();
            if (attribute.resolved || equals < nameLength || text[equals - 1] != attribute.name.back()
                || std::memcmp(text + equals - nameLength, attribute.name.data(), size_t(nameLength)) != 0)
                continue;
            if (closing == -2)
                closing = utf8_scan::findByte(text, valueStart, size, '"');
            // Without a closing quote here there is none after it either: absent.
            if (closing >= 0)
                attribute.value = utf8_scan::trimmed(line.sliced(valueStart, closing - valueStart));
            attribute.resolved = true;
            --unresolved;
        }
        return closing == -1 || unresolved == 0;
    };
    qsizetype from = 0;
#if defined(__SSE2__)
    const __m128i equalsSign = _mm_set1_epi8('=');
    const __m128i quote = _mm_set1_epi8('"');
    for (; from + 17 <= size; from += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + from));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + from + 1));
        unsigned pairs = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, equalsSign), _mm_cmpeq_epi8(next, quote))));
        for (; pairs; pairs &= pairs - 1)
            if (pairAt(from + __builtin_ctz(pairs)))
                return;
    }
#endif
    for (; from + 1 < size; ++from)
        if (text[from] == '=' && text[from + 1] == '"' && pairAt(from))
            return;
}

// The value of one attribute (see findExtinfAttributes).
inline QStringView extinfAttribute(QStringView line, QStringView name)
{
    std::array<ExtinfAttribute, 1> attribute{{{name}}};
    findExtinfAttributes(line, attribute);
    return attribute[0].value;
}

} // namespace tesk
