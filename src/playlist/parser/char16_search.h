#pragma once

#include <QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tesk::char16_search {

// Searches of the playlist scans over UTF-16 text. A 300,000-entry body is ~85
// million units and every unit passes through these loops several times, while
// the distances between hits are too short for a library search call to pay off.
// Each returns the position of the first hit in [from, size), or -1.
//
// Eight units per step with SSE2 (every x86-64); sixteen with AVX2 where the
// processor has it (char16_search.cpp): the build targets plain x86-64, so that
// choice is made when the program runs.

// Eight units per step (plain loops without SSE2).
namespace sse2 {

// "\n" or "\r".
inline qsizetype findLineBreak(const char16_t *text, qsizetype from, qsizetype size)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi16(u'\n');
    const __m128i cr = _mm_set1_epi16(u'\r');
    for (; from + 8 <= size; from += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + from));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(units, lf), _mm_cmpeq_epi16(units, cr)));
        if (mask)
            return from + (__builtin_ctz(unsigned(mask)) >> 1);
    }
#endif
    for (; from < size; ++from)
        if (text[from] == u'\n' || text[from] == u'\r')
            return from;
    return -1;
}

// `ch`.
inline qsizetype findUnit(const char16_t *text, qsizetype from, qsizetype size, char16_t ch)
{
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(short(ch));
    for (; from + 8 <= size; from += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + from));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted));
        if (mask)
            return from + (__builtin_ctz(unsigned(mask)) >> 1);
    }
#endif
    for (; from < size; ++from)
        if (text[from] == ch)
            return from;
    return -1;
}

// The pair `first` `second` (position of `first`).
inline qsizetype findPair(const char16_t *text, qsizetype from, qsizetype size, char16_t first, char16_t second)
{
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi16(short(first));
    const __m128i b = _mm_set1_epi16(short(second));
    for (; from + 9 <= size; from += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + from));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + from + 1));
        const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(here, a), _mm_cmpeq_epi16(next, b)));
        if (mask)
            return from + (__builtin_ctz(unsigned(mask)) >> 1);
    }
#endif
    for (; from + 1 < size; ++from)
        if (text[from] == first && text[from + 1] == second)
            return from;
    return -1;
}

// Whether the surrogate at `at` has no partner in [0, size): QString::toUtf8 writes such
// a half as one '?'.
inline bool isLoneSurrogate(const char16_t *text, qsizetype at, qsizetype size)
{
    const auto high = [](char16_t ch) { return (ch & 0xFC00) == 0xD800; };
    const auto low = [](char16_t ch) { return (ch & 0xFC00) == 0xDC00; };
    if (high(text[at]))
        return at + 1 >= size || !low(text[at + 1]);
    return low(text[at]) && (at == 0 || !high(text[at - 1]));
}

// Bytes of the UTF-8 form QString::toUtf8 gives `size` units of UTF-16 that do not cut
// a surrogate pair: a pair is four bytes (two per unit), and a lone half one (its '?').
// Lists kept as text can hold lone halves (a name cut inside an emoji), and the places
// counted here are where their bytes are read again.
inline qint64 utf8Length(const char16_t *text, qsizetype size)
{
    qint64 bytes = 3 * qint64(size); // each kind below takes one byte off per unit
    qint64 lone = 0;                  // and a lone half one more
    qsizetype from = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i notAscii = _mm_set1_epi16(short(0xFF80));
    const __m128i notTwoBytes = _mm_set1_epi16(short(0xF800));
    const __m128i surrogate = _mm_set1_epi16(short(0xD800));
    const __m128i ones = _mm_set1_epi16(1);
    while (from + 8 <= size) {
        // Lanes fall by at most 3 a step: 8,000 steps stay far from the 16-bit limit.
        __m128i lanes = zero;
        for (int steps = 0; steps < 8000 && from + 8 <= size; ++steps, from += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + from));
            const __m128i high = _mm_and_si128(units, notTwoBytes);
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, notAscii), zero);
            const __m128i twoBytes = _mm_cmpeq_epi16(high, zero);
            const __m128i pairHalf = _mm_cmpeq_epi16(high, surrogate);
            lanes = _mm_add_epi16(lanes, _mm_add_epi16(ascii, _mm_add_epi16(twoBytes, pairHalf)));
            if (_mm_movemask_epi8(pairHalf)) // rare: only blocks with a surrogate are looked at again
                for (qsizetype at = from; at < from + 8; ++at)
                    lone += isLoneSurrogate(text, at, size);
        }
        alignas(16) qint32 sums[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(sums), _mm_madd_epi16(lanes, ones));
        bytes += qint64(sums[0]) + sums[1] + sums[2] + sums[3];
    }
#endif
    for (; from < size; ++from) {
        const char16_t ch = text[from];
        const bool surrogate = (ch & 0xF800) == 0xD800;
        bytes -= (ch < 0x80) + (ch < 0x800) + surrogate;
        lone += surrogate && isLoneSurrogate(text, from, size);
    }
    return bytes - lone;
}

} // namespace sse2

#if defined(__x86_64__) && !defined(__AVX2__)
#define TESK_CHAR16_SEARCH_AVX2 1
// Sixteen units per step; callable only when available() says so.
namespace avx2 {
bool available();
qsizetype findLineBreak(const char16_t *text, qsizetype from, qsizetype size);
qsizetype findUnit(const char16_t *text, qsizetype from, qsizetype size, char16_t ch);
qsizetype findPair(const char16_t *text, qsizetype from, qsizetype size, char16_t first, char16_t second);
} // namespace avx2
#endif

inline qsizetype findLineBreak(const char16_t *text, qsizetype from, qsizetype size)
{
#if defined(TESK_CHAR16_SEARCH_AVX2)
    if (avx2::available())
        return avx2::findLineBreak(text, from, size);
#endif
    return sse2::findLineBreak(text, from, size);
}

inline qsizetype findUnit(const char16_t *text, qsizetype from, qsizetype size, char16_t ch)
{
#if defined(TESK_CHAR16_SEARCH_AVX2)
    if (avx2::available())
        return avx2::findUnit(text, from, size, ch);
#endif
    return sse2::findUnit(text, from, size, ch);
}

inline qsizetype findPair(const char16_t *text, qsizetype from, qsizetype size, char16_t first, char16_t second)
{
#if defined(TESK_CHAR16_SEARCH_AVX2)
    if (avx2::available())
        return avx2::findPair(text, from, size, first, second);
#endif
    return sse2::findPair(text, from, size, first, second);
}

} // namespace tesk::char16_search
