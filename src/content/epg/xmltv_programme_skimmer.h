#pragma once

#include "content/models/epg_library.h"
#include "content/xml/xml_event_reader.h"
#include "content/epg/xmltv_date_parser.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tesk {

// A programme inside the window as the skimmer read it from its own bytes: what the
// guide's builder would have taken from the reader's events for it. The texts of the
// direct "title", "desc" and "category" children, nested text included, within
// XmlFieldText's bound, trimmed, the first non-blank one of each kind; an empty title
// when none had text.
struct SkimmedProgramme {
    std::string_view channel; // the value as written (only plain values are read here)
    qint64 start = 0;
    qint64 stop = 0;
    QString title;
    std::optional<QString> desc;
    std::optional<QString> category;
};

// Stands in front of the event reader and keeps from it every programme the guide
// would drop anyway (outside the window, without a channel or readable times): most
// of a week-long guide, which the reader would otherwise tokenise only to throw away.
//
// A programme is dropped only when its bytes are well-formed by a strict check of
// its own (plain names, the five predefined entities and character references,
// comments and CDATA, nothing nested that the guide collects), and only at a spot
// where the reader is inside the root element with no text wanted (`mayDrop`). Any
// doubt hands the element to the reader as it is, so a document the reader refuses
// is still refused. The reader's complaint keeps its line: dropped lines are added.
//
// Given somewhere to take them (`takeKeptProgrammes`), it reads the programmes the
// guide keeps the same way: one whose bytes pass the same strict check is read here
// and handed over instead of to the reader, which is most of the reading a guide
// needs; anything else still goes to the reader as it is.
//
// For a reader that never pauses. A document with an internal DTD subset is given to
// the reader untouched (its entities could make a reference well-formed).
class XmltvProgrammeSkimmer {
public:
    XmltvProgrammeSkimmer(XmlEventReader &reader, EpgWindow window, std::function<bool()> mayDrop);

    XmlEventReader::Status feed(std::string_view piece);
    // Gives the reader whatever is still held, then ends the document.
    XmlEventReader::Status finish();

    // Called, at a spot where the programme could have been dropped, with each kept
    // programme read here; until it is set, kept programmes go to the reader.
    void takeKeptProgrammes(std::function<void(SkimmedProgramme &)> take) { m_take = std::move(take); }

    qint64 droppedProgrammes() const { return m_dropped; }
    qint64 takenProgrammes() const { return m_taken; }

private:
    enum class Verdict { Keep, Drop, Take, Incomplete };
    struct Skim {
        Verdict verdict = Verdict::Keep;
        size_t end = 0;
        qint64 lines = 0;
    };

    XmlEventReader::Status scan(std::string_view data, size_t &held);
    Skim skimProgramme(std::string_view data, size_t at);
    bool inWindow(std::string_view start, std::string_view stop, qint64 &startMs, qint64 &stopMs);
    XmlEventReader::Status give(std::string_view bytes);

    XmlEventReader &m_reader;
    EpgWindow m_window;
    std::function<bool()> m_mayDrop;
    std::function<void(SkimmedProgramme &)> m_take;
    SkimmedProgramme m_kept; // the programme being read for `m_take`
    XmltvStampMemo m_stamps;
    std::string m_held; // an unfinished construct at the end of the last piece
    bool m_passThrough = false;
    qint64 m_dropped = 0;
    qint64 m_taken = 0;
};

} // namespace tesk
