#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tesk::utf8_scan {

// The playlist scans read a body as its UTF-8 bytes, as it was downloaded and stored:
// a 300,000-entry list is ~85 MB, and decoding it to UTF-16 first doubled what every
// search, copy and hash of the scan went over. Only the few texts an entry keeps are
// decoded, when it is made.

// Searches: the position of the first hit in [from, size), or -1. Sixteen bytes per
// step with SSE2 (every x86-64), thirty-two with AVX2 where the processor has it.
namespace sse2 {

// "\n" or "\r".
inline qsizetype findLineBreak(const char *text, qsizetype from, qsizetype size)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; from + 16 <= size; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + from));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
        if (mask)
            return from + __builtin_ctz(unsigned(mask));
    }
#endif
    for (; from < size; ++from)
        if (text[from] == '\n' || text[from] == '\r')
            return from;
    return -1;
}

// The pair `first` `second` (position of `first`).
inline qsizetype findPair(const char *text, qsizetype from, qsizetype size, char first, char second)
{
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi8(first);
    const __m128i b = _mm_set1_epi8(second);
    for (; from + 17 <= size; from += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + from));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + from + 1));
        const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, a), _mm_cmpeq_epi8(next, b)));
        if (mask)
            return from + __builtin_ctz(unsigned(mask));
    }
#endif
    for (; from + 1 < size; ++from)
        if (text[from] == first && text[from + 1] == second)
            return from;
    return -1;
}

} // namespace sse2

#if defined(__x86_64__) && !defined(__AVX2__)
#define TESK_UTF8_SCAN_AVX2 1
// Callable only when available() says so.
namespace avx2 {
bool available();
qsizetype findLineBreak(const char *text, qsizetype from, qsizetype size);
qsizetype findPair(const char *text, qsizetype from, qsizetype size, char first, char second);
} // namespace avx2
#endif

inline qsizetype findLineBreak(const char *text, qsizetype from, qsizetype size)
{
#if defined(TESK_UTF8_SCAN_AVX2)
    if (avx2::available())
        return avx2::findLineBreak(text, from, size);
#endif
    return sse2::findLineBreak(text, from, size);
}

inline qsizetype findPair(const char *text, qsizetype from, qsizetype size, char first, char second)
{
#if defined(TESK_UTF8_SCAN_AVX2)
    if (avx2::available())
        return avx2::findPair(text, from, size, first, second);
#endif
    return sse2::findPair(text, from, size, first, second);
}

// `ch`, or -1.
inline qsizetype findByte(const char *text, qsizetype from, qsizetype size, char ch)
{
    if (from >= size)
        return -1;
    const void *found = std::memchr(text + from, ch, size_t(size - from));
    return found ? static_cast<const char *>(found) - text : -1;
}

// The last `ch` in `text`, or -1 (short texts: an address, a title line).
inline qsizetype findLastByte(QByteArrayView text, char ch)
{
    for (qsizetype at = text.size() - 1; at >= 0; --at)
        if (text.data()[at] == ch)
            return at;
    return -1;
}

// What a check of a block of bytes found.
struct Checked {
    bool valid = false; // well-formed UTF-8 (no stray or missing continuation bytes,
                        // no overlong forms, no surrogates, nothing above U+10FFFF)
    bool ascii = false; // every byte below 0x80
    qint64 units = 0;   // UTF-16 units of its text (when valid)
};
// Whether the bytes are well-formed UTF-8, as a strict decoder takes them (a
// byte-order mark is text like any other character), and their length as UTF-16.
Checked check(QByteArrayView bytes);

// UTF-16 units of well-formed UTF-8 (a four-byte character is two).
qint64 utf16Length(QByteArrayView valid);

// Writes the UTF-16 of well-formed UTF-8 to `out` (room for valid.size() units is
// enough); returns the end of what it wrote.
char16_t *decode(QByteArrayView valid, char16_t *out);
// Writes the UTF-8 of `text` to `out` (room for 3 bytes a unit is enough), a lone
// surrogate half as its own three bytes (never well-formed UTF-8: no other text has
// the same bytes); returns the end of what it wrote.
char *encodeKey(QStringView text, char *out);
// The text of well-formed UTF-8; null for a null view, empty for an empty one.
QString toString(QByteArrayView valid);

// The bytes without the white space (QChar::isSpace) at their end, or at both ends,
// of well-formed UTF-8.
QByteArrayView trimmedEndSlowly(QByteArrayView valid);
QByteArrayView trimmedSlowly(QByteArrayView valid);
// Whether a byte is printable ASCII other than the space: neither white space nor
// part of a longer character, so a text that starts and ends with one is trimmed.
inline bool isPrintableAscii(char byte)
{
    return byte > ' ' && byte < 0x7F;
}
inline QByteArrayView trimmedEnd(QByteArrayView valid)
{
    return valid.isEmpty() || isPrintableAscii(valid.back()) ? valid : trimmedEndSlowly(valid);
}
inline QByteArrayView trimmed(QByteArrayView valid)
{
    return valid.isEmpty() || (isPrintableAscii(valid.front()) && isPrintableAscii(valid.back()))
               ? valid
               : trimmedSlowly(valid);
}

// Whether `text` starts with the ASCII `prefix`.
inline bool startsWith(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), size_t(prefix.size())) == 0;
}

} // namespace tesk::utf8_scan
