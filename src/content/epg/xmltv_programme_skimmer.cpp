#include "content/epg/xmltv_programme_skimmer.h"

#include "content/xml/xml_field_text.h"
#include "content/xml/xml_strict_cursor.h"
#include "content/epg/xmltv_date_parser.h"

#include <array>
#include <cstring>
#include <utility>

namespace tesk {

namespace {

using namespace strict_xml;
using Status = XmlEventReader::Status;

// A programme longer than this, still unfinished, goes to the reader as it is
// instead of being held for a decision.
constexpr size_t kMaxHeldProgramme = 4u << 20;
constexpr int kMaxDepth = 16;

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

// The reader counts a lone '\r' as a line end too; the strict check counts '\n'.
qint64 loneCarriageReturns(std::string_view bytes)
{
    qint64 count = 0;
    const char *end = bytes.data() + bytes.size();
    for (const char *p = bytes.data(); (p = static_cast<const char *>(std::memchr(p, '\r', size_t(end - p)))); ++p)
        count += p + 1 == end || p[1] != '\n';
    return count;
}

const Attribute *attributeNamed(const std::array<Attribute, kMaxAttributes> &found, int count, std::string_view name)
{
    for (int i = 0; i < count; ++i) {
        if (found[size_t(i)].name == name)
            return &found[size_t(i)];
    }
    return nullptr;
}

// The texts of a kept programme's direct title, desc and category children, gathered
// as the guide's builder gathers them from the reader's events.
class FieldCollector {
public:
    explicit FieldCollector(SkimmedProgramme &programme) : m_programme(programme) {}

    // An element opens at `level` (1: a direct child of the programme).
    void open(int level, std::string_view name)
    {
        if (level != 1 || m_field != Field::None)
            return;
        if (name == "title" && m_programme.title.isEmpty())
            m_field = Field::Title;
        else if (name == "desc" && !m_programme.desc)
            m_field = Field::Desc;
        else if (name == "category" && !m_programme.category)
            m_field = Field::Category;
    }

    void text(std::string_view raw)
    {
        if (m_field != Field::None)
            m_text.appendRawText(raw);
    }

    void cdata(std::string_view raw)
    {
        if (m_field != Field::None)
            m_text.appendCdata(raw);
    }

    void close(int level)
    {
        if (level != 1 || m_field == Field::None)
            return;
        QString value = m_text.trimmed();
        m_text.clear();
        const Field field = std::exchange(m_field, Field::None);
        if (value.isEmpty())
            return;
        switch (field) {
        case Field::Title:
            m_programme.title = std::move(value);
            break;
        case Field::Desc:
            m_programme.desc = std::move(value);
            break;
        case Field::Category:
            m_programme.category = std::move(value);
            break;
        case Field::None:
            break;
        }
    }

private:
    enum class Field { None, Title, Desc, Category };

    SkimmedProgramme &m_programme;
    Field m_field = Field::None;
    XmlFieldText m_text;
};

// A programme's content after its start tag, through its end tag. Bail on whatever
// the strict check does not know to be well-formed and on what the guide collects
// wherever it is (a channel or programme inside); `fields`, when given, gathers the
// texts on the way.
Read readContent(StrictCursor &cursor, FieldCollector *fields)
{
    std::array<std::string_view, kMaxDepth> open;
    int depth = 0;
    open[size_t(depth++)] = "programme";
    while (true) {
        const char *textStart = cursor.p;
        if (const Read read = cursor.text(); read != Read::Ok)
            return read;
        if (fields && cursor.p != textStart)
            fields->text(std::string_view(textStart, size_t(cursor.p - textStart)));
        const std::string_view rest(cursor.p, size_t(cursor.end - cursor.p));
        if (rest.size() < 2)
            return Read::Short;
        if (rest[1] == '/') {
            cursor.p += 2;
            std::string_view name;
            if (const Read read = cursor.name(name); read != Read::Ok)
                return read;
            if (name != open[size_t(depth - 1)])
                return Read::Bail;
            if (const Read read = cursor.spacedMark('>'); read != Read::Ok)
                return read;
            if (fields)
                fields->close(depth - 1);
            if (--depth == 0)
                return Read::Ok;
            continue;
        }
        if (rest[1] == '!') {
            const Read comment = startsWith(rest, "<!--");
            const Read cdata = startsWith(rest, "<![CDATA[");
            if (comment == Read::Ok) {
                cursor.p += 4;
                if (const Read read = cursor.closedByDoubled('-'); read != Read::Ok)
                    return read;
            } else if (cdata == Read::Ok) {
                cursor.p += 9;
                const char *inside = cursor.p;
                if (const Read read = cursor.closedByDoubled(']'); read != Read::Ok)
                    return read;
                if (fields) // through "]]>"
                    fields->cdata(std::string_view(inside, size_t(cursor.p - 3 - inside)));
            } else {
                return comment == Read::Short || cdata == Read::Short ? Read::Short : Read::Bail;
            }
            continue;
        }
        ++cursor.p;
        std::string_view name;
        if (const Read read = cursor.name(name); read != Read::Ok)
            return read;
        // The guide collects these anywhere but inside a field, where they are its
        // text: the reader sorts out which.
        if (name == "programme" || name == "channel")
            return Read::Bail;
        std::array<Attribute, kMaxAttributes> ignored;
        int count = 0;
        bool selfClosing = false;
        if (const Read read = cursor.attributes(ignored, count, selfClosing); read != Read::Ok)
            return read;
        if (fields)
            fields->open(depth, name);
        if (selfClosing) {
            if (fields)
                fields->close(depth);
            continue;
        }
        if (depth == kMaxDepth)
            return Read::Bail;
        open[size_t(depth++)] = name;
    }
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
            if (skim.verdict == Verdict::Drop || skim.verdict == Verdict::Take) {
                if (skim.verdict == Verdict::Take) {
                    m_take(m_kept);
                    ++m_taken;
                } else {
                    ++m_dropped;
                }
                size_t end = skim.end;
                qint64 lines = skim.lines;
                // The white space after it goes too, so that a run of dropped
                // programmes is one gap for the reader; a '\r' ending the piece
                // stays, as it may start a "\r\n".
                for (; end < data.size() && isSpace(data[end]) && !(data[end] == '\r' && end + 1 == data.size()); ++end)
                    lines += data[end] == '\n';
                m_reader.addSkippedLines(lines + loneCarriageReturns(data.substr(at, end - at)));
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
bool XmltvProgrammeSkimmer::inWindow(std::string_view start, std::string_view stop, qint64 &startMs, qint64 &stopMs)
{
    const std::optional<qint64> startRead = m_stamps.read(start);
    if (!startRead)
        return false;
    const std::optional<qint64> stopRead = m_stamps.read(stop);
    if (!stopRead)
        return false;
    startMs = *startRead;
    stopMs = *stopRead;
    return m_window.keeps(startMs, stopMs);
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
    qint64 startMs = 0;
    qint64 stopMs = 0;
    const bool dropped = !channel || channel->value.empty() || !start || !stop
        || !inWindow(start->value, stop->value, startMs, stopMs);
    if (!dropped && !m_take)
        return {};
    const Verdict done = dropped ? Verdict::Drop : Verdict::Take;
    if (!dropped) {
        m_kept = SkimmedProgramme{channel->value, startMs, stopMs, {}, {}, {}};
    }
    if (!selfClosing) {
        FieldCollector fields(m_kept);
        if (const Read read = readContent(cursor, dropped ? nullptr : &fields); read != Read::Ok)
            return {verdictOf(read)};
    }
    return {done, size_t(cursor.p - data.data()), cursor.lines};
}

} // namespace tesk
