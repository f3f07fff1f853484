/*
 * Turns a guide into compact JSON and back. Writing appends records to a byte buffer through one
 * shared walk, encodeInto; the in-memory form gives it a spill that does nothing, the file form
 * one that can stop it. Reading walks simdjson's on-demand document forward and fills a channel
 * map and a programme map, which become the library at the end. Readers report a malformed member
 * as false, and that gives up the whole guide rather than a part of it. Parser, document and
 * padded text have to stay alive during the walk, so it happens inside one call.
 */
#include "content/epg/epg_library_codec.h"

#include "platform/json/simdjson_values.h"
#include "platform/storage/text_in_pieces.h"

#include <QFile>
#include <QStringEncoder>

#include <simdjson.h>

#include <charconv>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tesk {

namespace {

// ---- writing ----------------------------------------------------------------

// JSON's two-character escapes; none for a character that has none.
const char *shortEscape(char c)
{
    // A non-null result is exactly two characters long, which appendString relies on when it
    // appends a fixed count of 2.
    switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return nullptr;
    }
}

// How many bytes from `p` on need no escape: no control character, '"' or '\\'.
// Sixteen at a time where the processor can; a guide's texts are mostly such runs.
qsizetype unescapedRun(const char *p, qsizetype length)
{
    // The result is the index of the first byte to escape, or `length` when there is none, which
    // also holds for an empty text. Bytes from 0x80 up, the parts of multi-byte UTF-8 characters,
    // count as plain.
    qsizetype run = 0;
#if defined(__SSE2__)
    const __m128i controls = _mm_set1_epi8(0x1F);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; length - run >= 16; run += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + run));
        // SSE2 has no unsigned less-than for bytes, so a control is a byte that min(byte, 0x1F)
        // leaves unchanged: 0x0A stays 0x0A and hits, while 0x41 and 0xC3 both become 0x1F and do
        // not.
        __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(bytes, controls), bytes);
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        // One bit per byte, the lowest for the first, so the trailing zeros give the offset in
        // this block: mask 0b101000 means offset 3. A zero mask must not reach __builtin_ctz,
        // whose result is then undefined.
        if (const int mask = _mm_movemask_epi8(hit))
            return run + __builtin_ctz(unsigned(mask));
    }
#endif
    // Takes the last bytes, fewer than sixteen, or the whole text without SSE2. The cast matters
    // where char is signed: 0xC3 would be negative there and pass for a control character.
    while (run < length && static_cast<unsigned char>(p[run]) >= 0x20 && p[run] != '"' && p[run] != '\\')
        ++run;
    return run;
}

// A JSON string; other control characters as \u00XX. Runs of bytes that need no
// escape (nearly all of a guide's text) are copied whole; the text is converted
// to UTF-8 straight into the output, without a temporary per string.
void appendString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const qsizetype begin = out.size();
    QStringEncoder toUtf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // requiredSpace is an upper bound, not the exact size, so the surplus has to be cut off later.
    // Growing may move the buffer, hence the pointers are taken after this line.
    out.resize(begin + toUtf8.requiredSpace(text.size()) + 2);
    char *const base = out.data();
    char *const utf8 = base + begin + 1;
    char *const utf8End = toUtf8.appendToBuffer(utf8, text);
    const qsizetype length = utf8End - utf8;
    // The converted text already stands in its place, one byte after `begin`, and needs just its
    // quotes. With `begin` 10 and "Cine", the quotes go to 10 and 15 and the size becomes 16.
    if (unescapedRun(utf8, length) == length) {
        base[begin] = '"';
        utf8[length] = '"';
        out.resize(begin + length + 2);
        return;
    }
    // Something to escape: build the rest from a copy of the converted bytes.
    const QByteArray bytes(utf8, length);
    // From here on `utf8` must not be read: the appends overwrite that area and may move the
    // buffer.
    out.resize(begin);
    out.append('"');
    const char *data = bytes.constData();
    qsizetype from = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const char c = data[i];
        const auto byte = static_cast<unsigned char>(c);
        const char *escaped = shortEscape(c);
        if (!escaped && byte >= 0x20)
            continue;
        // Flushes the plain run before the escaped byte, then starts the next run after it. For
        // a"b the quote at 1 flushes "a", `from` becomes 2, and the append after the loop adds
        // "b".
        out.append(data + from, i - from);
        from = i + 1;
        if (escaped) {
            out.append(escaped, 2);
        } else {
            const char control[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
            out.append(control, 6);
        }
    }
    out.append(data + from, length - from);
    out.append('"');
}

// A member "key":value, after a comma unless it is the first.
void appendKey(QByteArray &out, const char *key, bool first)
{
    if (!first)
        out.append(',');
    // The key goes out unescaped, so it must be plain text like the literals passed in this file.
    out.append('"').append(key).append("\":");
}

void appendField(QByteArray &out, const char *key, const QString &text, bool first = false)
{
    appendKey(out, key, first);
    appendString(out, text);
}

// Absent optionals are left out.
void appendOptionalText(QByteArray &out, const char *key, const std::optional<QString> &text)
{
    if (text)
        appendField(out, key, *text);
}

// Puts a comma first in any case, so an integer cannot be the first member of its object.
void appendInteger(QByteArray &out, const char *key, qint64 number)
{
    appendKey(out, key, false);
    // The longest qint64, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room. It writes no terminator, which is why the length is passed on.
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end - digits);
}

// A required member has to come first: the others bring their own comma, and an absent optional in
// first place would leave the object starting with one.
void appendProgram(QByteArray &out, const EpgProgram &program)
{
    out.append('{');
    appendField(out, "ch", program.ch, true);
    appendField(out, "title", program.title);
    appendOptionalText(out, "desc", program.desc);
    appendInteger(out, "start", program.start);
    appendInteger(out, "stop", program.stop);
    appendOptionalText(out, "cat", program.cat);
    appendOptionalText(out, "icon", program.icon);
    out.append('}');
}

void appendChannel(QByteArray &out, const EpgChannel &channel)
{
    out.append('{');
    appendField(out, "id", channel.id, true);
    appendOptionalText(out, "name", channel.name);
    appendOptionalText(out, "icon", channel.icon);
    out.append('}');
}

// ---- reading ----------------------------------------------------------------

using simdjson::ondemand::object;
using simdjson::ondemand::value;
using simdjson_values::fromView;
using simdjson_values::isNull;
using simdjson_values::readInt;
using simdjson_values::readOptionalText;
using simdjson_values::readText;

// The programmes of one channel name their channel again and again: one shared text.
struct TextMemo {
    // The UTF-8 bytes that `text` was made from, so a repeated name is recognised without
    // converting it again.
    std::string raw;
    QString text;
    bool read(value item, QString &out)
    {
        std::string_view bytes;
        if (item.get_string().get(bytes))
            return false;
        // A null `text` marks an unused memo, so a first value with no bytes is converted too
        // although it equals `raw`. Just the last name is kept: lists that alternate between two
        // names convert at each change.
        if (text.isNull() || bytes != raw) {
            raw.assign(bytes);
            text = fromView(bytes);
        }
        out = text;
        return true;
    }
};

bool readProgram(object fields, EpgProgram &program, TextMemo &channels)
{
    bool hasChannel = false, hasTitle = false, hasStart = false, hasStop = false;
    for (auto field : fields) {
        std::string_view key;
        if (field.unescaped_key().get(key))
            return false;
        value item;
        if (field.value().get(item))
            return false;
        bool ok = true;
        // One read sets both `ok` and the member's flag, so a wrong type stops at once and a
        // missing member is caught by the final return. An unknown key leaves `ok` true and is
        // skipped.
        if (key == "ch")
            ok = hasChannel = channels.read(item, program.ch);
        else if (key == "title")
            ok = hasTitle = readText(item, program.title);
        else if (key == "desc")
            ok = readOptionalText(item, program.desc);
        else if (key == "start")
            ok = hasStart = readInt(item, program.start);
        else if (key == "stop")
            ok = hasStop = readInt(item, program.stop);
        else if (key == "cat")
            ok = readOptionalText(item, program.cat);
        else if (key == "icon")
            ok = readOptionalText(item, program.icon);
        if (!ok)
            return false;
    }
    return hasChannel && hasTitle && hasStart && hasStop;
}

// Only the id is required; a record with just a name is refused.
bool readChannel(object fields, EpgChannel &channel)
{
    bool hasId = false;
    for (auto field : fields) {
        std::string_view key;
        if (field.unescaped_key().get(key))
            return false;
        value item;
        if (field.value().get(item))
            return false;
        bool ok = true;
        if (key == "id")
            ok = hasId = readText(item, channel.id);
        else if (key == "name")
            ok = readOptionalText(item, channel.name);
        else if (key == "icon")
            ok = readOptionalText(item, channel.icon);
        if (!ok)
            return false;
    }
    return hasId;
}

bool readChannels(value item, EpgChannelMap &channels)
{
    // A null member counts as no channels and leaves the map as it was.
    if (isNull(item))
        return true;
    object members;
    if (item.get_object().get(members))
        return false;
    for (auto field : members) {
        std::string_view key;
        object fields;
        if (field.unescaped_key().get(key) || field.value().get_object().get(fields))
            return false;
        EpgChannel channel;
        if (!readChannel(fields, channel))
            return false;
        // The map's key is the member's name, not channel.id, and the two are not compared. The
        // view in `key` still holds after the nested read, as simdjson keeps unescaped strings in
        // the parser's buffer until the next document.
        channels.insert(fromView(key), std::move(channel));
    }
    return true;
}

bool readPrograms(value item, EpgProgramMap &programs)
{
    if (isNull(item))
        return true;
    object members;
    if (item.get_object().get(members))
        return false;
    // Lives across the lists, so neighbouring lists that name the same channel share its text as
    // well.
    TextMemo channels;
    for (auto field : members) {
        std::string_view key;
        simdjson::ondemand::array array;
        if (field.unescaped_key().get(key) || field.value().get_array().get(array))
            return false;
        EpgProgramList list;
        for (auto element : array) {
            object fields;
            if (element.get_object().get(fields))
                return false;
            EpgProgram program;
            if (!readProgram(fields, program, channels))
                return false;
            list.append(std::move(program));
        }
        // An empty array is stored as an empty list, not left out.
        programs.insert(fromView(key), std::move(list));
    }
    return true;
}

// Takes a padded_string because simdjson reads in blocks that may reach past the end of the text.
std::optional<EpgLibrary> decodePadded(const simdjson::padded_string &text)
{
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    if (parser.iterate(text).get(document))
        return std::nullopt;
    object root;
    if (document.get_object().get(root))
        return std::nullopt;
    EpgChannelMap channels;
    EpgProgramMap programs;
    for (auto field : root) {
        std::string_view key;
        value item;
        if (field.unescaped_key().get(key) || field.value().get(item))
            return std::nullopt;
        // Neither member is required: an absent one leaves its map empty.
        if (key == "channels" && !readChannels(item, channels))
            return std::nullopt;
        if (key == "programs" && !readPrograms(item, programs))
            return std::nullopt;
    }
    // Anything after the closing brace breaks the file.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        return std::nullopt;
    return EpgLibrary(std::move(channels), std::move(programs));
}

// Writes the guide's JSON into `out`, calling `spill` after each channel and each
// programme (where `out` may be emptied into a file); stops with false when it
// answers false.
template <typename Spill>
bool encodeInto(QByteArray &out, const EpgLibrary &library, Spill spill)
{
    // Commas go before a member, not after it, so an empty library gives
    // {"channels":{},"programs":{}}.
    out.append("{\"channels\":{");
    bool first = true;
    for (const auto &[id, channel] : library.channels()) {
        if (!first)
            out.append(',');
        first = false;
        appendString(out, id);
        out.append(':');
        appendChannel(out, channel);
        // Spilling waits for a whole record because appendString works with offsets into `out`,
        // which must not be emptied in the middle of a string.
        if (!spill())
            return false;
    }
    out.append("},\"programs\":{");
    first = true;
    for (const auto &[id, list] : library.programs()) {
        if (!first)
            out.append(',');
        first = false;
        appendString(out, id);
        out.append(":[");
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                out.append(',');
            appendProgram(out, list[i]);
            if (!spill())
                return false;
        }
        out.append(']');
    }
    // No spill follows, so on true the end of the text is still in `out`.
    out.append("}}");
    return true;
}

} // namespace

QByteArray EpgLibraryCodec::encode(const EpgLibrary &library)
{
    QByteArray out;
    // An estimate that saves regrowing: 1000 programmes and 10 channels reserve 160864 bytes. A
    // longer text just grows the buffer. The cast comes before the product so that it is computed
    // as qsizetype.
    out.reserve(qsizetype(library.programCount()) * 160 + library.channels().size() * 80 + 64);
    encodeInto(out, library, [] { return true; });
    return out;
}

bool EpgLibraryCodec::encodeTo(const EpgLibrary &library, const SafeFile::PieceWriter &write)
{
    // A guide's file runs to hundreds of megabytes, which would otherwise be whole in
    // memory beside the guide itself.
    return writeTextInPieces(write, [&library](QByteArray &out, const auto &spill) {
        // A false from `spill` ends the walk at the record just written.
        return encodeInto(out, library, spill);
    });
}

std::optional<EpgLibrary> EpgLibraryCodec::decode(std::string_view json)
{
    // The padded_string is a copy of `json`, so the text is in memory twice during the call. An
    // exception, such as a failed allocation, becomes none like malformed text.
    try {
        return decodePadded(simdjson::padded_string(json.data(), json.size()));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<EpgLibrary> EpgLibraryCodec::decodeFile(const QString &path)
{
    try {
        simdjson::padded_string text;
        // Loads straight into a padded buffer, without the second copy that decode needs. An
        // unreadable file gives none too, so the caller cannot tell it from malformed JSON.
        if (simdjson::padded_string::load(QFile::encodeName(path).toStdString()).get(text))
            return std::nullopt;
        return decodePadded(text);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace tesk
