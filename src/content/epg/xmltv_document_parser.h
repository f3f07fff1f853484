#pragma once

#include "content/models/epg_library.h"

#include <QByteArray>
#include <QString>

namespace tesk {

// What the parsing worker is given: the body as downloaded, whether it is gzip, and
// the window, fixed on the UI thread (the process clock is read there).
struct XmltvParseInput {
    QByteArray body;
    bool gzip = false;
    EpgWindow window;
    qint64 maxInflatedBytes = 0;
};

struct XmltvParseResult {
    enum class Outcome { Ok, Malformed, TooLarge };
    Outcome outcome = Outcome::Malformed;
    EpgLibrary library;
    QString error;      // the reader's complaint when Malformed (no address in it)
    qint64 events = 0;  // events read (diagnostics)
};

// Reads an XMLTV document into a guide, streaming: gzip is inflated chunk by chunk
// into the reader (a corrupt gzip body is read again from the start as it came), the
// text is read in the encoding the XML declaration names (XmlTextDecoder), and a
// programme is judged at its start tag, so one outside the window costs no text.
// Channels and programmes are found anywhere in the document but inside a field;
// their fields come from direct children only, nested text included (a programme
// inside a title is text of that title), the first non-blank one of each kind
// winning, each kept within XmlFieldText's bound. Ids, display names and icon
// addresses are cut as an entry's are, and no more channels and programmes per channel
// are kept than EpgGuideBounds says, the first ones in document order: what a guide
// costs follows its size, whatever its shape. Programme lists are sorted by start
// (stable). Pure function for a worker thread.
XmltvParseResult parseXmltvDocument(const XmltvParseInput &input);

} // namespace tesk
