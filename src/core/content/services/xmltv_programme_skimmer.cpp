#include "core/content/services/xmltv_programme_skimmer.h"

#include "core/content/services/xmltv_date_parser.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tesk {

namespace {

using Status = XmlEventReader::Status;

// A programme longer than this, still unfinished, goes to the reader as it is
// instead of being held for a decision.
constexpr size_t kMaxHeldProgramme = 4u << 20;
constexpr int kMaxDepth = 16;
constexpr int kMaxAttributes = 8;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isXmlChar(uint32_t c)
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

constexpr Stops kTextStops = stopsWith("<&]");
// In a value, tab and carriage return too: they become spaces in what the reader gives.
constexpr Stops valueStops()
{
    Stops stops = stopsWith("<&\"'");
    stops.table['\t'] = true;
    stops.table['\r'] = true;
    return stops;
}
constexpr Stops kValueStops = valueStops();
constexpr Stops kCommentStops = stopsWith("-");
constexpr Stops kCdataStops = stopsWith("]");

// Plain bytes go by sixteen at a time where the processor can: most of a skipped
// programme is description text.
const char *nextStop(const char *p, const char *end, const Stops &stops)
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
constexpr std::array<bool, 256> kNameStart = nameBytes(true);
constexpr std::array<bool, 256> kNameChar = nameBytes(false);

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
Read startsWith(std::string_view rest, std::string_view literal)
{
    if (rest.size() < literal.size())
        return literal.substr(0, rest.size()) == rest ? Read::Short : Read::Bail;
    return rest.substr(0, literal.size()) == literal ? Read::Ok : Read::Bail;
}

// One construct of the document at a '<', found with no more checking than its end
// needs: the reader checks whatever is given to it.
struct Construct {
    enum class Kind { Complete, Incomplete, Unknown };
    Kind kind = Kind::Incomplete;
    size_t length = 0;
};

Construct closedBy(std::string_view rest, size_t from, std::string_view close)
{
    const size_t at = rest.find(close, from);
    if (at == std::string_view::npos)
        return {};
    return {Construct::Kind::Complete, at + close.size()};
}

// A start tag or a declaration without an internal subset: through the first '>'
// outside quotes.
Construct tagOf(std::string_view rest, size_t from, bool declaration)
{
    for (size_t i = from; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '"' || c == '\'') {
            const size_t close = rest.find(c, i + 1);
            if (close == std::string_view::npos)
                return {};
            i = close;
        } else if (c == '>') {
            return {Construct::Kind::Complete, i + 1};
        } else if (c == '<' || (declaration && c == '[')) {
            return {Construct::Kind::Unknown, 0};
        }
    }
    return {};
}

Construct constructAt(std::string_view rest)
{
    if (rest.size() < 2)
        return {};
    switch (rest[1]) {
    case '!': {
        const Read comment = startsWith(rest, "<!--");
        const Read cdata = startsWith(rest, "<![CDATA[");
        const Read doctype = startsWith(rest, "<!DOCTYPE");
        if (comment == Read::Ok)
            return closedBy(rest, 4, "-->");
        if (cdata == Read::Ok)
            return closedBy(rest, 9, "]]>");
        if (doctype == Read::Ok)
            return tagOf(rest, 9, true);
        if (comment == Read::Short || cdata == Read::Short || doctype == Read::Short)
            return {};
        return {Construct::Kind::Unknown, 0};
    }
    case '?':
        return closedBy(rest, 2, "?>");
    case '/':
        return closedBy(rest, 2, ">");
    default:
        return tagOf(rest, 1, false);
    }
}

// A programme's start tag begins here.
bool opensProgramme(std::string_view rest)
{
    static constexpr std::string_view kProgramme = "<programme";
    if (rest.size() <= kProgramme.size() || rest.substr(0, kProgramme.size()) != kProgramme)
        return false;
    const char after = rest[kProgramme.size()];
    return isSpace(after) || after == '>' || after == '/';
}

const Attribute *attributeNamed(const std::array<Attribute, kMaxAttributes> &found, int count, std::string_view name)
{
    for (int i = 0; i < count; ++i) {
        if (found[size_t(i)].name == name)
            return &found[size_t(i)];
    }
    return nullptr;
}

} // namespace

XmltvProgrammeSkimmer::XmltvProgrammeSkimmer(XmlEventReader &reader, EpgWindow window, std::function<bool()> mayDrop)
    : m_reader(reader), m_window(window), m_mayDrop(std::move(mayDrop))
{
}

Status XmltvProgrammeSkimmer::give(std::string_view bytes)
{
    return bytes.empty() ? Status::Ok : m_reader.feed(bytes);
}

Status XmltvProgrammeSkimmer::feed(std::string_view piece)
{
    if (m_passThrough)
        return give(piece);
    if (m_held.empty()) {
        size_t held = piece.size();
        const Status status = scan(piece, held);
        m_held.assign(piece.substr(held));
        return status;
    }
    m_held.append(piece);
    size_t held = m_held.size();
    const Status status = scan(m_held, held);
    m_held.erase(0, held);
    return status;
}

Status XmltvProgrammeSkimmer::finish()
{
    const Status status = give(m_held);
    m_held.clear();
    if (status == Status::Failed)
        return status;
    return m_reader.finish();
}

// Gives the reader `data` up to `held`, dropping programmes on the way; the bytes from
// `held` on wait for the next piece.
Status XmltvProgrammeSkimmer::scan(std::string_view data, size_t &held)
{
    size_t given = 0;
    size_t at = 0;
    while (true) {
        const void *found = std::memchr(data.data() + at, '<', data.size() - at);
        if (!found)
            break;
        at = size_t(static_cast<const char *>(found) - data.data());
        const std::string_view rest = data.substr(at);
        if (opensProgramme(rest)) {
            // The reader must have read everything before the programme to say
            // whether it may go.
            if (const Status status = give(data.substr(given, at - given)); status != Status::Ok)
                return status;
            given = at;
            const Skim skim = m_mayDrop() ? skimProgramme(data, at) : Skim{};
            if (skim.verdict == Verdict::Incomplete && rest.size() <= kMaxHeldProgramme) {
                held = at;
                return Status::Ok;
            }
            if (skim.verdict == Verdict::Drop) {
                size_t end = skim.end;
                qint64 lines = skim.lines;
                // The white space after it goes too, so that a run of dropped
                // programmes is one gap for the reader.
                for (; end < data.size() && isSpace(data[end]); ++end)
                    lines += data[end] == '\n';
                m_reader.addSkippedLines(lines);
                ++m_dropped;
                given = at = end;
                continue;
            }
        }
        const Construct construct = constructAt(rest);
        if (construct.kind == Construct::Kind::Incomplete) {
            held = at;
            return give(data.substr(given, at - given));
        }
        if (construct.kind == Construct::Kind::Unknown) {
            // An internal subset or something stranger: the reader has the rest as it is.
            m_passThrough = true;
            break;
        }
        at += construct.length;
    }
    held = data.size();
    return give(data.substr(given));
}

// Read as the guide reads them: both stamps readable and the window keeping them.
bool XmltvProgrammeSkimmer::inWindow(std::string_view start, std::string_view stop)
{
    const std::optional<qint64> startMs = m_stamps.read(start);
    if (!startMs)
        return false;
    const std::optional<qint64> stopMs = m_stamps.read(stop);
    return stopMs && m_window.keeps(*startMs, *stopMs);
}

XmltvProgrammeSkimmer::Skim XmltvProgrammeSkimmer::skimProgramme(std::string_view data, size_t at)
{
    static constexpr size_t kOpen = std::string_view("<programme").size();
    StrictCursor cursor(data, at + kOpen);
    std::array<Attribute, kMaxAttributes> attributes;
    int count = 0;
    bool selfClosing = false;
    auto verdictOf = [](Read read) { return read == Read::Short ? Verdict::Incomplete : Verdict::Keep; };

    if (const Read read = cursor.attributes(attributes, count, selfClosing); read != Read::Ok)
        return {verdictOf(read)};
    const Attribute *channel = attributeNamed(attributes, count, "channel");
    const Attribute *start = attributeNamed(attributes, count, "start");
    const Attribute *stop = attributeNamed(attributes, count, "stop");
    // What the reader would give for these three is their bytes only when plain.
    for (const Attribute *attribute : {channel, start, stop}) {
        if (attribute && !attribute->plain)
            return {};
    }
    const bool dropped = !channel || channel->value.empty() || !start || !stop || !inWindow(start->value, stop->value);
    if (!dropped)
        return {};
    if (selfClosing)
        return {Verdict::Drop, size_t(cursor.p - data.data()), cursor.lines};

    std::array<std::string_view, kMaxDepth> open;
    int depth = 0;
    open[size_t(depth++)] = "programme";
    while (true) {
        if (const Read read = cursor.text(); read != Read::Ok)
            return {verdictOf(read)};
        const std::string_view rest(cursor.p, size_t(cursor.end - cursor.p));
        if (rest.size() < 2)
            return {Verdict::Incomplete};
        if (rest[1] == '/') {
            cursor.p += 2;
            std::string_view name;
            if (const Read read = cursor.name(name); read != Read::Ok)
                return {verdictOf(read)};
            if (name != open[size_t(depth - 1)])
                return {};
            if (const Read read = cursor.spacedMark('>'); read != Read::Ok)
                return {verdictOf(read)};
            if (--depth == 0)
                return {Verdict::Drop, size_t(cursor.p - data.data()), cursor.lines};
            continue;
        }
        if (rest[1] == '!') {
            const Read comment = startsWith(rest, "<!--");
            const Read cdata = startsWith(rest, "<![CDATA[");
            Read read = Read::Bail;
            if (comment == Read::Ok) {
                cursor.p += 4;
                read = cursor.closedByDoubled('-');
            } else if (cdata == Read::Ok) {
                cursor.p += 9;
                read = cursor.closedByDoubled(']');
            } else if (comment == Read::Short || cdata == Read::Short) {
                read = Read::Short;
            }
            if (read != Read::Ok)
                return {verdictOf(read)};
            continue;
        }
        ++cursor.p;
        std::string_view name;
        if (const Read read = cursor.name(name); read != Read::Ok)
            return {verdictOf(read)};
        // The guide collects these wherever they are.
        if (name == "programme" || name == "channel")
            return {};
        std::array<Attribute, kMaxAttributes> ignored;
        if (const Read read = cursor.attributes(ignored, count, selfClosing); read != Read::Ok)
            return {verdictOf(read)};
        if (selfClosing)
            continue;
        if (depth == kMaxDepth)
            return {};
        open[size_t(depth++)] = name;
    }
}

} // namespace tesk
