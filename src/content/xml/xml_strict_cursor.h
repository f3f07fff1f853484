#pragma once

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The strict check the guide's skimmer makes of a programme it would drop: a cursor
// over its bytes that says Ok only for what it knows to be well-formed XML (plain
// ASCII names, quoted values, the five predefined entities and character references,
// comments and CDATA sections), Bail for anything else, Short when the bytes end
// first. Valid UTF-8 is assumed (the guide's text is repaired before it is read).
namespace tesk::strict_xml {

inline constexpr int kMaxAttributes = 8;

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline bool isXmlChar(uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Bytes a run of characters stops at: control characters (never allowed), line
// feeds (counted), the lead byte of U+FFFE and U+FFFF (never allowed) and the few
// that the context adds. The rest of valid UTF-8 is plain.
struct Stops {
    std::array<bool, 256> table{};
    std::array<char, 4> extra{}; // the context's own, repeated to fill the four
};

constexpr Stops stopsWith(std::string_view extra)
{
    Stops stops;
    for (int c = 0; c < 0x20; ++c)
        stops.table[size_t(c)] = c != '\t' && c != '\r';
    stops.table[0xEF] = true;
    for (size_t i = 0; i < stops.extra.size(); ++i) {
        const char c = extra[i < extra.size() ? i : 0];
        stops.extra[i] = c;
        stops.table[static_cast<unsigned char>(c)] = true;
    }
    return stops;
}

inline constexpr Stops kTextStops = stopsWith("<&]");
// In a value, tab and carriage return too: they become spaces in what the reader gives.
constexpr Stops valueStops()
{
    Stops stops = stopsWith("<&\"'");
    stops.table['\t'] = true;
    stops.table['\r'] = true;
    return stops;
}
inline constexpr Stops kValueStops = valueStops();
inline constexpr Stops kCommentStops = stopsWith("-");
inline constexpr Stops kCdataStops = stopsWith("]");

// Plain bytes go by sixteen at a time where the processor can: most of a skipped
// programme is description text.
inline const char *nextStop(const char *p, const char *end, const Stops &stops)
{
#if defined(__SSE2__)
    const __m128i controls = _mm_set1_epi8(0x1F);
    const __m128i lead = _mm_set1_epi8(char(0xEF));
    const __m128i a = _mm_set1_epi8(stops.extra[0]);
    const __m128i b = _mm_set1_epi8(stops.extra[1]);
    const __m128i c = _mm_set1_epi8(stops.extra[2]);
    const __m128i d = _mm_set1_epi8(stops.extra[3]);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Control bytes (tab and carriage return too, sorted out below) and the rest.
        __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(bytes, controls), bytes);
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, lead));
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(bytes, a), _mm_cmpeq_epi8(bytes, b)));
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(bytes, c), _mm_cmpeq_epi8(bytes, d)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask == 0) {
            p += 16;
            continue;
        }
        p += __builtin_ctz(unsigned(mask));
        if (stops.table[static_cast<unsigned char>(*p)])
            return p;
        ++p;
    }
#endif
    while (p < end && !stops.table[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

constexpr std::array<bool, 256> nameBytes(bool start)
{
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'
            || (!start && ((c >= '0' && c <= '9') || c == '.' || c == '-'));
    }
    return table;
}

// Names are taken in their ASCII form only; anything else is left to the reader.
inline constexpr std::array<bool, 256> kNameStart = nameBytes(true);
inline constexpr std::array<bool, 256> kNameChar = nameBytes(false);

enum class Read { Ok, Bail, Short };

struct Attribute {
    std::string_view name;
    std::string_view value;
    bool plain = true; // the value is its bytes as written: no reference, no white space to normalise
};

// The strict reading of one element's bytes: Bail on whatever it does not know to be
// well-formed, Short when the bytes end first.
class StrictCursor {
public:
    StrictCursor(std::string_view data, size_t at) : p(data.data() + at), end(data.data() + data.size()) {}

    const char *p;
    const char *end;
    qint64 lines = 0;

    // Text up to the next '<'.
    Read text() { return run(kTextStops, true); }

    Read name(std::string_view &out)
    {
        const char *start = p;
        if (p >= end)
            return Read::Short;
        if (!kNameStart[static_cast<unsigned char>(*p)])
            return Read::Bail;
        while (p < end && kNameChar[static_cast<unsigned char>(*p)])
            ++p;
        if (p >= end)
            return Read::Short;
        out = std::string_view(start, size_t(p - start));
        return Read::Ok;
    }

    // The attributes of a start tag whose name was just read, through its '>' or "/>".
    Read attributes(std::array<Attribute, kMaxAttributes> &found, int &count, bool &selfClosing)
    {
        count = 0;
        while (true) {
            const bool spaced = spaces();
            if (p >= end)
                return Read::Short;
            if (*p == '>') {
                ++p;
                selfClosing = false;
                return Read::Ok;
            }
            if (*p == '/') {
                if (p + 1 >= end)
                    return Read::Short;
                if (p[1] != '>')
                    return Read::Bail;
                p += 2;
                selfClosing = true;
                return Read::Ok;
            }
            if (!spaced || count == kMaxAttributes)
                return Read::Bail;
            Attribute attribute;
            if (const Read read = name(attribute.name); read != Read::Ok)
                return read;
            if (const Read read = spacedMark('='); read != Read::Ok)
                return read;
            spaces();
            if (const Read read = value(attribute); read != Read::Ok)
                return read;
            for (int i = 0; i < count; ++i) {
                if (found[size_t(i)].name == attribute.name)
                    return Read::Bail;
            }
            found[size_t(count++)] = attribute;
        }
    }

    // White space, then `mark` ('>' closing an end tag, '=' after an attribute name).
    Read spacedMark(char mark)
    {
        spaces();
        if (p >= end)
            return Read::Short;
        if (*p != mark)
            return Read::Bail;
        ++p;
        return Read::Ok;
    }

    // After "<!--" (`mark` '-') or "<![CDATA[" (`mark` ']'): through the doubled mark
    // and '>'. A comment allows its doubled mark nowhere else.
    Read closedByDoubled(char mark)
    {
        const Stops &stops = mark == '-' ? kCommentStops : kCdataStops;
        while (true) {
            if (const Read read = run(stops, false); read != Read::Ok)
                return read;
            if (end - p < 3)
                return Read::Short;
            if (p[1] == mark && p[2] == '>') {
                p += 3;
                return Read::Ok;
            }
            if (p[1] == mark && mark == '-')
                return Read::Bail;
            ++p;
        }
    }

private:
    bool spaces()
    {
        const char *start = p;
        while (p < end && isSpace(*p)) {
            if (*p == '\n')
                ++lines;
            ++p;
        }
        return p != start;
    }

    // Characters until a stop the caller handles ('<' of text, '-' of a comment, ']'
    // of CDATA); references and "]]>" in text are dealt with here.
    Read run(const Stops &stops, bool inText)
    {
        while (true) {
            if (!toStop(stops))
                return Read::Short;
            switch (*p) {
            case '\n':
                ++lines;
                ++p;
                break;
            case '\xEF':
                if (const Read read = pastLeadEF(); read != Read::Ok)
                    return read;
                break;
            case '&': // a stop in text only
                if (const Read read = reference(); read != Read::Ok)
                    return read;
                break;
            case ']':
                if (!inText)
                    return Read::Ok;
                if (end - p < 3)
                    return Read::Short;
                if (p[1] == ']' && p[2] == '>')
                    return Read::Bail;
                ++p;
                break;
            case '<':
            case '-':
                return Read::Ok;
            default:
                return Read::Bail; // a control character
            }
        }
    }

    // Steps to the next byte `stops` names; false at the end of the bytes.
    bool toStop(const Stops &stops)
    {
        p = nextStop(p, end, stops);
        return p < end;
    }

    // Steps over a 0xEF lead byte: U+FFFE and U+FFFF are not characters.
    Read pastLeadEF()
    {
        if (end - p < 3)
            return Read::Short;
        if (static_cast<unsigned char>(p[1]) == 0xBF && (static_cast<unsigned char>(p[2]) & 0xFE) == 0xBE)
            return Read::Bail;
        ++p;
        return Read::Ok;
    }

    // At '&': one of the five predefined entities or a reference to a character.
    Read reference()
    {
        const char *q = p + 1;
        if (q >= end)
            return Read::Short;
        if (*q == '#') {
            ++q;
            if (q >= end)
                return Read::Short;
            const bool hex = *q == 'x';
            if (hex)
                ++q;
            uint32_t code = 0;
            int digits = 0;
            while (true) {
                if (q >= end)
                    return Read::Short;
                const char c = *q;
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                    digit = (c | 0x20) - 'a' + 10;
                if (digit < 0)
                    break;
                if (++digits > 8)
                    return Read::Bail;
                code = code * (hex ? 16 : 10) + uint32_t(digit);
                ++q;
            }
            if (digits == 0 || *q != ';' || !isXmlChar(code))
                return Read::Bail;
            p = q + 1;
            return Read::Ok;
        }
        static constexpr std::string_view kNames[] = {"amp;", "lt;", "gt;", "quot;", "apos;"};
        const std::string_view rest(q, size_t(end - q));
        for (std::string_view entity : kNames) {
            if (rest.substr(0, entity.size()) == entity) {
                p = q + entity.size();
                return Read::Ok;
            }
            if (rest.size() < entity.size() && entity.substr(0, rest.size()) == rest)
                return Read::Short;
        }
        return Read::Bail;
    }

    // A quoted attribute value, quotes included.
    Read value(Attribute &attribute)
    {
        if (p >= end)
            return Read::Short;
        const char quote = *p;
        if (quote != '"' && quote != '\'')
            return Read::Bail;
        const char *start = ++p;
        while (true) {
            if (!toStop(kValueStops))
                return Read::Short;
            switch (*p) {
            case '"':
            case '\'':
                if (*p == quote) {
                    attribute.value = std::string_view(start, size_t(p - start));
                    ++p;
                    return Read::Ok;
                }
                ++p;
                break;
            case '&':
                attribute.plain = false;
                if (const Read read = reference(); read != Read::Ok)
                    return read;
                break;
            case '\n':
                ++lines;
                [[fallthrough]];
            case '\t':
            case '\r':
                attribute.plain = false;
                ++p;
                break;
            case '\xEF':
                if (const Read read = pastLeadEF(); read != Read::Ok)
                    return read;
                break;
            default:
                return Read::Bail; // '<' or a control character
            }
        }
    }
};

// Whether `rest` starts with `literal`; Short when it is a shorter piece of it.
inline Read startsWith(std::string_view rest, std::string_view literal)
{
    if (rest.size() < literal.size())
        return literal.substr(0, rest.size()) == rest ? Read::Short : Read::Bail;
    return rest.substr(0, literal.size()) == literal ? Read::Ok : Read::Bail;
}

} // namespace tesk::strict_xml
