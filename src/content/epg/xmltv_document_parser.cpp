#include "content/epg/xmltv_document_parser.h"

#include "content/models/entry_text_bounds.h"
#include "content/models/epg_guide_bounds.h"
#include "content/xml/xml_event_reader.h"
#include "content/xml/xml_field_text.h"
#include "content/xml/xml_text_source.h"
#include "content/epg/xmltv_date_parser.h"
#include "content/epg/xmltv_programme_skimmer.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tesk {

namespace {

const char *attribute(const char **attributes, const char *name)
{
    for (const char **at = attributes; at && *at; at += 2) {
        if (std::strcmp(at[0], name) == 0)
            return at[1];
    }
    return nullptr;
}

// The memo over attribute values that may be missing.
class TimeMemo {
public:
    bool read(const char *text, qint64 &out)
    {
        if (!text)
            return false;
        const std::optional<qint64> value = m_memo.read(std::string_view(text));
        if (!value)
            return false;
        out = *value;
        return true;
    }

private:
    XmltvStampMemo m_memo;
};

bool isBlankUtf8(const char *text)
{
    return QString::fromUtf8(text).trimmed().isEmpty();
}

QString textOf(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// One text per distinct value: every programme of a channel shares its id's text,
// every programme of a category the category's. The texts are held once, as the
// guide holds them: a pool that also kept each value's bytes made a guide of long
// ids leave as many holes in the heap as it had channels.
class TextPool {
public:
    qsizetype size() const { return m_texts.size(); }

    // The pool's text of `bytes`, if it holds one.
    std::optional<QString> find(std::string_view bytes)
    {
        if (isLast(bytes))
            return m_last;
        const auto found = m_texts.constFind(textOf(bytes));
        if (found == m_texts.constEnd())
            return std::nullopt;
        remember(bytes, *found);
        return m_last;
    }

    // Files `text` as the text of `bytes`, which the pool does not hold yet.
    QString add(std::string_view bytes, const QString &text)
    {
        remember(bytes, *m_texts.insert(text));
        return m_last;
    }

    QString get(const QString &text)
    {
        auto found = m_texts.constFind(text);
        if (found == m_texts.constEnd())
            found = m_texts.insert(text);
        return *found;
    }

private:
    // Programmes come channel by channel: most ask for the value asked for last.
    bool isLast(std::string_view bytes) const { return !m_last.isNull() && bytes == m_lastBytes; }
    void remember(std::string_view bytes, const QString &text)
    {
        m_lastBytes.assign(bytes);
        m_last = text;
    }

    QSet<QString> m_texts;
    std::string m_lastBytes;
    QString m_last;
};

enum class Field { DisplayName, Title, Desc, Category };

class LibraryBuilder final : public XmlEventHandler {
public:
    explicit LibraryBuilder(EpgWindow window) : m_window(window) {}

    // Text is asked of the reader only while a field is being read.
    void attach(XmlEventReader &reader)
    {
        m_reader = &reader;
        m_reader->setTextWanted(false);
    }

    // Whether a programme starting now could be left unread without changing the
    // guide: inside the root, with no field being read (text of nested elements
    // belongs to it).
    bool mayDropProgramme() const { return m_depth >= 1 && !m_capture; }

    void startElement(std::string_view name, const char **attributes, bool) override
    {
        ++m_depth;
        // Inside a field everything is that field's text: an element there, a
        // programme or channel too, opens nothing, so one piece of text is only ever
        // gathered once.
        if (m_capture)
            return;
        if (!m_records.empty() && m_records.back().depth == m_depth - 1)
            startChild(name, attributes);
        if (name == "channel")
            startChannel(attributes);
        else if (name == "programme")
            startProgramme(attributes);
    }

    void endElement(std::string_view) override
    {
        if (m_capture && m_capture->depth == m_depth)
            endCapture();
        else if (!m_capture && !m_records.empty() && m_records.back().depth == m_depth)
            endRecord();
        --m_depth;
    }

    void text(std::string_view piece) override
    {
        if (m_capture)
            m_capture->text.append(piece);
    }

    // A programme the skimmer read itself, at a spot where the reader could have read
    // it: what endRecord() would have kept of it.
    void takeProgramme(SkimmedProgramme &skimmed)
    {
        // The channel counts before the title is looked at, as it does when the
        // reader reads the programme.
        std::optional<QString> channel = keptChannel(skimmed.channel);
        if (!channel || skimmed.title.isEmpty())
            return;
        EpgProgram program;
        program.ch = std::move(*channel);
        program.start = skimmed.start;
        program.stop = skimmed.stop;
        program.title = std::move(skimmed.title);
        program.desc = std::move(skimmed.desc);
        if (skimmed.category)
            setCategory(program, *skimmed.category);
        keep(std::move(program));
    }

    EpgLibrary take()
    {
        for (auto &entry : m_programs) {
            std::stable_sort(entry.second.begin(), entry.second.end(),
                             [](const EpgProgram &a, const EpgProgram &b) { return a.start < b.start; });
        }
        return EpgLibrary(std::move(m_channels), std::move(m_programs));
    }

private:
    enum class Kind { Channel, Programme };
    struct Record {
        Kind kind = Kind::Channel;
        int depth = 0;
        bool skipped = false;
        EpgChannel channel;
        EpgProgram program;
    };
    struct Capture {
        int depth = 0;
        size_t record = 0;
        Field field = Field::Title;
        XmlFieldText text;
    };

    void startChannel(const char **attributes)
    {
        Record record;
        record.kind = Kind::Channel;
        record.depth = m_depth;
        const char *id = attribute(attributes, "id");
        record.skipped = !id || isBlankUtf8(id);
        if (!record.skipped) {
            // One text for an id, shared with its programmes when they came first: a
            // guide of long ids would otherwise hold each one twice.
            const std::string_view kept = EpgGuideBounds::keptId(id);
            std::optional<QString> known = m_ids.find(kept);
            record.channel.id = known ? std::move(*known) : textOf(kept);
            record.skipped = !roomForChannel(record.channel.id);
        }
        m_records.push_back(std::move(record));
    }

    void startProgramme(const char **attributes)
    {
        Record record;
        record.kind = Kind::Programme;
        record.depth = m_depth;
        const char *channel = attribute(attributes, "channel");
        const char *startText = attribute(attributes, "start");
        const char *stopText = attribute(attributes, "stop");
        qint64 start = 0;
        qint64 stop = 0;
        const bool timed = m_times.read(startText, start) && m_times.read(stopText, stop);
        // Judged here, so a programme outside the window, or one the guide keeps no
        // room for, gets no texts at all.
        record.skipped = !channel || !*channel || !timed || !m_window.keeps(start, stop);
        if (!record.skipped) {
            std::optional<QString> kept = keptChannel(channel);
            record.skipped = !kept;
            if (kept)
                record.program.ch = std::move(*kept);
            record.program.start = start;
            record.program.stop = stop;
        }
        m_records.push_back(std::move(record));
    }

    // A direct child of the innermost open channel or programme.
    void startChild(std::string_view name, const char **attributes)
    {
        Record &record = m_records.back();
        if (record.skipped)
            return;
        if (record.kind == Kind::Channel) {
            if (name == "display-name" && !record.channel.name)
                beginCapture(Field::DisplayName);
            else if (name == "icon" && !record.channel.icon) {
                if (const char *src = attribute(attributes, "src"))
                    record.channel.icon = textOf(EpgGuideBounds::keptAddress(src));
            }
            return;
        }
        if (name == "title" && !record.program.title.size())
            beginCapture(Field::Title);
        else if (name == "desc" && !record.program.desc)
            beginCapture(Field::Desc);
        else if (name == "category" && !record.program.cat)
            beginCapture(Field::Category);
    }

    void beginCapture(Field field)
    {
        if (m_reader)
            m_reader->setTextWanted(true);
        Capture capture;
        capture.depth = m_depth;
        capture.record = m_records.size() - 1;
        capture.field = field;
        m_capture = std::move(capture);
    }

    void endCapture()
    {
        const Field field = m_capture->field;
        Record &record = m_records[m_capture->record];
        QString value = m_capture->text.trimmed();
        m_capture.reset();
        if (m_reader)
            m_reader->setTextWanted(false);
        if (field == Field::Category) {
            if (!value.isEmpty())
                setCategory(record.program, value);
            return;
        }
        if (value.isEmpty())
            return;
        switch (field) {
        case Field::DisplayName:
            // A name the lookup keys on, cut as an entry's name is.
            record.channel.name = EntryTextBounds::cutText(value);
            break;
        case Field::Title:
            record.program.title = std::move(value);
            break;
        case Field::Desc:
            record.program.desc = std::move(value);
            break;
        case Field::Category:
            break;
        }
    }

    void setCategory(EpgProgram &program, const QString &trimmed)
    {
        program.cat = m_categories.get(trimmed);
    }

    void endRecord()
    {
        Record record = std::move(m_records.back());
        m_records.pop_back();
        if (record.skipped)
            return;
        if (record.kind == Kind::Channel) {
            // Checked again: a channel nested in this one may have taken the last room.
            const QString id = record.channel.id;
            if (roomForChannel(id))
                m_channels.insert(id, std::move(record.channel));
            return;
        }
        if (record.program.title.isEmpty())
            return;
        keep(std::move(record.program));
    }

    bool roomForChannel(const QString &id) const
    {
        return m_channels.size() < EpgGuideBounds::kChannels || m_channels.contains(id);
    }

    // The id a programme in the window is kept under, cut; none when the guide holds
    // as many channels as it keeps and this is another, or when this channel's list
    // is full. A channel counts from the first programme in the window naming it.
    std::optional<QString> keptChannel(std::string_view written)
    {
        // Cut, so that one long attribute cannot become megabytes in every map that
        // keys on it.
        const std::string_view id = EpgGuideBounds::keptId(written);
        std::optional<QString> text = m_ids.find(id);
        if (!text) {
            if (m_ids.size() >= EpgGuideBounds::kChannels)
                return std::nullopt;
            // A channel listed before its programmes lends them its id's text.
            const QString fresh = textOf(id);
            const EpgChannel *channel = m_channels.find(fresh);
            text = m_ids.add(id, channel ? channel->id : fresh);
        }
        const EpgProgramList *list = m_programs.find(*text);
        if (list && list->size() >= EpgGuideBounds::kProgrammesPerChannel)
            return std::nullopt;
        return text;
    }

    void keep(EpgProgram program)
    {
        EpgProgramList &list = m_programs[program.ch];
        if (list.size() < EpgGuideBounds::kProgrammesPerChannel)
            list.append(std::move(program));
    }

    EpgWindow m_window;
    XmlEventReader *m_reader = nullptr;
    int m_depth = 0;
    std::vector<Record> m_records;
    std::optional<Capture> m_capture; // the one field being read
    TimeMemo m_times;
    TextPool m_ids;
    TextPool m_categories;
    EpgChannelMap m_channels;
    EpgProgramMap m_programs;
};

} // namespace

XmltvParseResult parseXmltvDocument(const XmltvParseInput &input)
{
    XmltvParseResult result;
    XmlTextSource source(input.body, input.gzip, input.maxInflatedBytes);
    while (true) {
        LibraryBuilder builder(input.window);
        XmlEventReader reader(builder);
        builder.attach(reader);
        XmltvProgrammeSkimmer skimmer(reader, input.window, [&builder] { return builder.mayDropProgramme(); });
        skimmer.takeKeptProgrammes([&builder](SkimmedProgramme &programme) { builder.takeProgramme(programme); });
        bool restart = false;
        bool failed = false;
        while (!restart && !failed) {
            const XmlTextSource::State state = source.next();
            if (state == XmlTextSource::State::InflateFailed) {
                // What was read so far is dropped: the body is read again as it came.
                source.restartRaw();
                restart = true;
                break;
            }
            if (state == XmlTextSource::State::TooLarge) {
                result.outcome = XmltvParseResult::Outcome::TooLarge;
                return result;
            }
            if (state == XmlTextSource::State::End) {
                if (skimmer.finish() == XmlEventReader::Status::Failed) {
                    failed = true;
                    break;
                }
                result.outcome = XmltvParseResult::Outcome::Ok;
                result.library = builder.take();
                result.events = reader.events();
                return result;
            }
            for (std::string_view piece : source.pieces()) {
                if (skimmer.feed(piece) == XmlEventReader::Status::Failed) {
                    failed = true;
                    break;
                }
            }
        }
        if (failed) {
            result.outcome = XmltvParseResult::Outcome::Malformed;
            result.error = reader.errorText();
            result.events = reader.events();
            return result;
        }
    }
}

} // namespace tesk
