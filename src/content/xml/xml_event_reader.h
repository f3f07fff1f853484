#pragma once

#include <QString>

#include <string_view>

namespace tesk {

// What the event reader reports, in document order. Names and texts are UTF-8 and
// valid only during the call.
class XmlEventHandler {
public:
    virtual ~XmlEventHandler() = default;
    // `attributes`: name, value, name, value, ..., nullptr.
    virtual void startElement(std::string_view name, const char **attributes, bool selfClosing) = 0;
    virtual void endElement(std::string_view name) = 0;
    // Text and CDATA, references resolved; one text may come in several pieces.
    virtual void text(std::string_view piece) = 0;
};

// A streaming XML reader over libexpat. The document is always read as UTF-8,
// whatever its declaration says: feed it clean UTF-8 (XmlTextDecoder reads a guide in
// its declared encoding into it). External entities are never loaded, and a document
// whose elements nest deeper than kMaxDepth fails: each open element costs the parser
// far more memory than the few bytes of its tag. It can pause itself before every
// n-th event so that a reader on the UI thread gives way to the event loop, and
// resume where it stopped.
class XmlEventReader {
public:
    enum class Status { Ok, Paused, Failed };
    // Far beyond any guide's (a programme's fields sit four levels down).
    static constexpr int kMaxDepth = 1024;

    explicit XmlEventReader(XmlEventHandler &handler);
    ~XmlEventReader();
    XmlEventReader(const XmlEventReader &) = delete;
    XmlEventReader &operator=(const XmlEventReader &) = delete;

    // Pause before every `events`-th event (0: never).
    void pauseEvery(qint64 events) { m_pauseEvery = events; }
    // Whether text is reported (on at the start). A handler that needs no text for a
    // while turns it off: the reader then skips text without calling anyone, which
    // is most of a guide outside the window.
    void setTextWanted(bool wanted);

    // Reads the next piece of the document. After Paused, call resume() until it is
    // no longer Paused before the next feed; `piece` must stay valid meanwhile.
    Status feed(std::string_view piece);
    Status resume();
    // Ends the document: anything left unfinished, or junk after the root, fails.
    Status finish();

    qint64 events() const { return m_events; }
    // Lines of the document kept from the reader by whoever feeds it: a complaint
    // names the line of the whole document.
    void addSkippedLines(qint64 lines) { m_skippedLines += lines; }
    QString errorText() const;

private:
    struct Callbacks;
    void countEvent();
    Status statusOf(int expatStatus);

    XmlEventHandler &m_handler;
    void *m_parser = nullptr;
    qint64 m_pauseEvery = 0;
    qint64 m_events = 0;
    qint64 m_skippedLines = 0;
    int m_depth = 0;
    bool m_tooDeep = false;
};

} // namespace tesk
