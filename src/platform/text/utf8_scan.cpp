/*
 * Checks, measures, converts and trims text held as UTF-8 bytes. check() is the one that takes
 * arbitrary bytes; decode() and the trimming trust each lead byte for the length of its sequence
 * and read the following bytes without a bounds test, so they need well-formed input. encodeKey()
 * goes the other way, from UTF-16 to bytes. Blocks of sixteen bytes are handled at once where SSE2
 * is present, with a plain loop for the rest, and the AVX2 searches leave their last bytes to the
 * SSE2 versions in the header.
 */
#include "platform/text/utf8_scan.h"

#include <QChar>

#if defined(TESK_UTF8_SCAN_AVX2)
#include <immintrin.h>
#endif

namespace tesk::utf8_scan {

namespace {

// The first byte at or after `at` that is not ASCII, or `size`.
qsizetype skipAscii(const uchar *bytes, qsizetype at, qsizetype size)
{
#if defined(__SSE2__)
    for (; at + 16 <= size; at += 16) {
        // The mask takes the top bit of each byte, so bit i is set when byte i is not ASCII and
        // the lowest set bit is the first such byte.
        const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at)));
        if (mask)
            return at + __builtin_ctz(unsigned(mask));
    }
#endif
    while (at < size && bytes[at] < 0x80)
        ++at;
    return at;
}

bool isContinuation(uchar byte)
{
    return (byte & 0xC0) == 0x80;
}

// The character of a well-formed sequence starting at `at`.
char32_t characterAt(const uchar *bytes, qsizetype at)
{
    // The lead byte alone decides how many bytes are read, so the whole sequence must lie inside
    // the buffer.
    const uchar lead = bytes[at];
    if (lead < 0x80)
        return lead;
    if (lead < 0xE0)
        return char32_t(lead & 0x1F) << 6 | (bytes[at + 1] & 0x3F);
    if (lead < 0xF0)
        return char32_t(lead & 0x0F) << 12 | char32_t(bytes[at + 1] & 0x3F) << 6 | (bytes[at + 2] & 0x3F);
    return char32_t(lead & 0x07) << 18 | char32_t(bytes[at + 1] & 0x3F) << 12 | char32_t(bytes[at + 2] & 0x3F) << 6
           | (bytes[at + 3] & 0x3F);
}

qsizetype sequenceLength(uchar lead)
{
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

bool isAsciiSpace(uchar byte)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed,
    // which matches QChar::isSpace for ASCII.
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

} // namespace

Checked check(QByteArrayView text)
{
    const auto *bytes = reinterpret_cast<const uchar *>(text.data());
    const qsizetype size = text.size();
    qint64 saved = 0; // bytes beyond the UTF-16 units of the sequences met
    bool ascii = true;
    for (qsizetype at = 0; at < size;) {
        const uchar lead = bytes[at];
        if (lead < 0x80) {
            at = skipAscii(bytes, at, size);
            continue;
        }
        ascii = false;
        // The table of well-formed sequences: the second byte's range depends on the lead.
        qsizetype length = 0;
        uchar low = 0x80;
        uchar high = 0xBF;
        // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they fall to the last branch
        // with stray continuation bytes and leads above 0xF4.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // After 0xE0 a second byte below 0xA0 would spell a character under U+0800, an
            // overlong form; after 0xED one above 0x9F would spell a surrogate.
            low = lead == 0xE0 ? 0xA0 : low;
            high = lead == 0xED ? 0x9F : high;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // After 0xF0 a second byte below 0x90 would spell a character under U+10000; after
            // 0xF4 one above 0x8F would pass U+10FFFF.
            low = lead == 0xF0 ? 0x90 : low;
            high = lead == 0xF4 ? 0x8F : high;
        } else {
            return {};
        }
        // The length is tested first, so a sequence cut short at the end is refused before its
        // second byte is read.
        if (at + length > size || bytes[at + 1] < low || bytes[at + 1] > high)
            return {};
        for (qsizetype k = 2; k < length; ++k)
            if (!isContinuation(bytes[at + k]))
                return {};
        // Two bytes save one unit, three save two and four save two. A two-byte and a three-byte
        // character make 5 bytes with 3 saved, so 2 units.
        saved += length - (length == 4 ? 2 : 1);
        at += length;
    }
    return {true, ascii, size - saved};
}

qint64 utf16Length(QByteArrayView valid)
{
    const auto *bytes = reinterpret_cast<const uchar *>(valid.data());
    const qsizetype size = valid.size();
    qint64 units = 0;
    qsizetype at = 0;
#if defined(__SSE2__)
    // The comparisons are signed: 0x80..0xBF read as -128..-65, so "less than -64" picks exactly
    // the continuation bytes.
    const __m128i continuationTop = _mm_set1_epi8(char(0xBF - 0x100 + 1)); // below: 0x80..0xBF
    const __m128i fourLow = _mm_set1_epi8(char(0xF0 - 0x100 - 1));         // above: 0xF0..0xFF
    const __m128i zero = _mm_setzero_si128();
    for (; at + 16 <= size; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at));
        const unsigned continuation = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(chunk, continuationTop)));
        // ASCII bytes are also greater than -17 when signed, so the test for below zero is needed
        // to keep only 0xF0 and up.
        const unsigned fourBytes =
            unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(chunk, fourLow), _mm_cmplt_epi8(chunk, zero))));
        // Each byte that is not a continuation starts a character and counts one unit, and a
        // four-byte lead adds its second. Bytes are judged singly, so a sequence may straddle two
        // blocks.
        units += 16 - __builtin_popcount(continuation) + __builtin_popcount(fourBytes);
    }
#endif
    for (; at < size; ++at)
        units += !isContinuation(bytes[at]) + (bytes[at] >= 0xF0);
    return units;
}

char16_t *decode(QByteArrayView valid, char16_t *out)
{
    const auto *bytes = reinterpret_cast<const uchar *>(valid.data());
    const qsizetype size = valid.size();
    for (qsizetype at = 0; at < size;) {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        while (at + 16 <= size) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at));
            if (_mm_movemask_epi8(chunk))
                break;
            // Interleaving with zero bytes widens each ASCII byte to one UTF-16 unit: the low
            // eight bytes go to `out`, the high eight to `out + 8`.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(chunk, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(chunk, zero));
            out += 16;
            at += 16;
        }
        // The block loop may have used up the input, and reading the next lead would then run past
        // the end.
        if (at >= size)
            break;
#endif
        const uchar lead = bytes[at];
        if (lead < 0x80) {
            *out++ = lead;
            ++at;
            continue;
        }
        const char32_t character = characterAt(bytes, at);
        at += sequenceLength(lead);
        if (character > 0xFFFF) {
            *out++ = QChar::highSurrogate(character);
            *out++ = QChar::lowSurrogate(character);
        } else {
            *out++ = char16_t(character);
        }
    }
    return out;
}

char *encodeKey(QStringView text, char *out)
{
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size; ++at) {
        char32_t character = units[at];
        if (character < 0x80) {
            *out++ = char(character);
            continue;
        }
        // A full pair becomes one character and the increment skips its low half. A lone half
        // stays as it is and takes the three-byte branch below.
        if (QChar::isHighSurrogate(character) && at + 1 < size && QChar::isLowSurrogate(units[at + 1]))
            character = QChar::surrogateToUcs4(char16_t(character), units[++at]);
        // The branches write all but the last byte, which they share. U+20AC gives 0xE2, then
        // 0x82, then the shared 0xAC.
        if (character < 0x800) {
            *out++ = char(0xC0 | character >> 6);
        } else if (character < 0x10000) {
            *out++ = char(0xE0 | character >> 12);
            *out++ = char(0x80 | (character >> 6 & 0x3F));
        } else {
            *out++ = char(0xF0 | character >> 18);
            *out++ = char(0x80 | (character >> 12 & 0x3F));
            *out++ = char(0x80 | (character >> 6 & 0x3F));
        }
        *out++ = char(0x80 | (character & 0x3F));
    }
    return out;
}

QString toString(QByteArrayView valid)
{
    if (valid.isNull())
        return QString();
    if (valid.isEmpty())
        return QString(QLatin1StringView(""));
    // No sequence makes more units than it has bytes, so the byte count is room enough; the unused
    // end is cut off after decoding.
    QString text(valid.size(), Qt::Uninitialized);
    char16_t *begin = reinterpret_cast<char16_t *>(text.data());
    text.truncate(decode(valid, begin) - begin);
    return text;
}

QByteArrayView trimmedEndSlowly(QByteArrayView valid)
{
    const auto *bytes = reinterpret_cast<const uchar *>(valid.data());
    qsizetype end = valid.size();
    while (end > 0) {
        const uchar last = bytes[end - 1];
        if (last < 0x80) {
            if (!isAsciiSpace(last))
                break;
            --end;
            continue;
        }
        // Steps back over continuation bytes to the lead, so that a longer space goes whole: for
        // U+00A0, stored as 0xC2 0xA0, both bytes are dropped.
        qsizetype lead = end - 1;
        while (lead > 0 && isContinuation(bytes[lead]))
            --lead;
        if (!QChar::isSpace(characterAt(bytes, lead)))
            break;
        end = lead;
    }
    return valid.first(end);
}

QByteArrayView trimmedSlowly(QByteArrayView valid)
{
    // With the end trimmed first, a text of white space alone is already empty here and the loop
    // does not run.
    const QByteArrayView end = trimmedEnd(valid);
    const auto *bytes = reinterpret_cast<const uchar *>(end.data());
    qsizetype start = 0;
    while (start < end.size()) {
        const uchar first = bytes[start];
        if (first < 0x80 ? !isAsciiSpace(first) : !QChar::isSpace(characterAt(bytes, start)))
            break;
        start += sequenceLength(first);
    }
    return end.sliced(start);
}

#if defined(TESK_UTF8_SCAN_AVX2)

namespace avx2 {

bool available()
{
    // The processor is asked once; later calls read the stored answer.
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

// The attribute lets this one function use AVX2 while the rest of the file is built without it, so
// it must be reached only after available() returned true.
__attribute__((target("avx2"))) qsizetype findLineBreak(const char *text, qsizetype from, qsizetype size)
{
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    for (; from + 32 <= size; from += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + from));
        const unsigned mask = unsigned(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, lf), _mm256_cmpeq_epi8(bytes, cr))));
        if (mask)
            return from + __builtin_ctz(mask);
    }
    // `from` stays a position in the whole text, so the result needs no adjusting.
    return sse2::findLineBreak(text, from, size); // the last few bytes
}

__attribute__((target("avx2"))) qsizetype findPair(const char *text, qsizetype from, qsizetype size, char first,
                                                   char second)
{
    const __m256i a = _mm256_set1_epi8(first);
    const __m256i b = _mm256_set1_epi8(second);
    // The second load starts one byte later, hence 33 bytes for a step of 32. A pair at positions
    // 31 and 32 is found in the first step, because `next` already holds byte 32.
    for (; from + 33 <= size; from += 32) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + from));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + from + 1));
        const unsigned mask = unsigned(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(here, a), _mm256_cmpeq_epi8(next, b))));
        if (mask)
            return from + __builtin_ctz(mask);
    }
    return sse2::findPair(text, from, size, first, second);
}

} // namespace avx2

#endif

} // namespace tesk::utf8_scan
