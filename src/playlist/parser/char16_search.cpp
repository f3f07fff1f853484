/*
 * Finds line breaks, single units and pairs in UTF-16 text by comparing sixteen units at once. The
 * header's dispatchers ask available() before each search, as a processor without AVX2 cannot run
 * these bodies. Each search passes the position it reached to its sse2 namesake, which finishes
 * the tail.
 */
#include "playlist/parser/char16_search.h"

#if defined(TESK_CHAR16_SEARCH_AVX2)

#include <immintrin.h>

namespace tesk::char16_search::avx2 {

bool available()
{
    // The processor is asked on the first call only; later calls read the stored answer.
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

__attribute__((target("avx2"))) qsizetype findLineBreak(const char16_t *text, qsizetype from, qsizetype size)
{
    const __m256i lf = _mm256_set1_epi16(u'\n');
    const __m256i cr = _mm256_set1_epi16(u'\r');
    for (; from + 16 <= size; from += 16) {
        const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + from));
        const unsigned mask = unsigned(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi16(units, lf), _mm256_cmpeq_epi16(units, cr))));
        // The mask holds two bits per unit, hence the halving: a first hit in unit 3 sets bits 6
        // and 7, and 6 >> 1 gives 3.
        if (mask)
            return from + (__builtin_ctz(mask) >> 1);
    }
    return sse2::findLineBreak(text, from, size); // the last few units
}

__attribute__((target("avx2"))) qsizetype findUnit(const char16_t *text, qsizetype from, qsizetype size, char16_t ch)
{
    const __m256i wanted = _mm256_set1_epi16(short(ch));
    for (; from + 16 <= size; from += 16) {
        const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + from));
        const unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi16(units, wanted)));
        if (mask)
            return from + (__builtin_ctz(mask) >> 1);
    }
    return sse2::findUnit(text, from, size, ch);
}

__attribute__((target("avx2"))) qsizetype findPair(const char16_t *text, qsizetype from, qsizetype size,
                                                   char16_t first, char16_t second)
{
    const __m256i a = _mm256_set1_epi16(short(first));
    const __m256i b = _mm256_set1_epi16(short(second));
    // The second load reaches text[from + 16], so 17 units must remain; it also lets a pair that
    // straddles two steps be found.
    for (; from + 17 <= size; from += 16) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + from));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + from + 1));
        const unsigned mask = unsigned(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi16(here, a), _mm256_cmpeq_epi16(next, b))));
        if (mask)
            return from + (__builtin_ctz(mask) >> 1);
    }
    return sse2::findPair(text, from, size, first, second);
}

} // namespace tesk::char16_search::avx2

#endif
