/*
 * Drives an expat parser and passes its callbacks on to an XmlEventHandler. feed() and finish()
 * push bytes in; each callback finds its reader through expat's user data, calls the handler where
 * there is something to report, and counts the event. That count can suspend the parser, which the
 * caller sees as Paused and answers with resume(). If expat could not create a parser, these calls
 * return Failed.
 */
#include "content/xml/xml_event_reader.h"

#include <expat.h>

#include <cstring>
#include <limits>

namespace tesk {

namespace {

XML_Parser parserOf(void *parser)
{
    return static_cast<XML_Parser>(parser);
}

} // namespace

// Nested in the reader, so these static functions, which expat can call as plain callbacks, may
// still reach its private members.
struct XmlEventReader::Callbacks {
    static XmlEventReader &reader(void *userData) { return *static_cast<XmlEventReader *>(userData); }

    static void onStart(void *userData, const XML_Char *name, const XML_Char **attributes)
    {
        XmlEventReader &self = reader(userData);
        XML_Parser parser = parserOf(self.m_parser);
        // The root counts as depth 1, so the element that would be level 1025 is refused before
        // the handler hears of it. XML_FALSE makes the stop final: the parse call ends as Failed,
        // and m_tooDeep lets errorText() give the real reason.
        if (++self.m_depth > kMaxDepth) {
            self.m_tooDeep = true;
            XML_StopParser(parser, XML_FALSE);
            return;
        }
        // The tag's own bytes end in "/>" for an empty-element tag.
        bool selfClosing = false;
        int offset = 0;
        int size = 0;
        // The context is expat's own input buffer, with `offset` at the start of this tag. For
        // "<a/>" the length is 4 and the byte at offset + 2 is '/'. Without a context, selfClosing
        // stays false.
        const char *context = XML_GetInputContext(parser, &offset, &size);
        const int length = XML_GetCurrentByteCount(parser);
        if (context && length >= 2 && offset + length <= size)
            selfClosing = context[offset + length - 2] == '/';
        self.m_handler.startElement(std::string_view(name), attributes, selfClosing);
        // Counted last, so the handler already has this event when the count suspends the parser.
        self.countEvent();
    }

    static void onEnd(void *userData, const XML_Char *name)
    {
        XmlEventReader &self = reader(userData);
        --self.m_depth;
        self.m_handler.endElement(std::string_view(name));
        self.countEvent();
    }

    static void onText(void *userData, const XML_Char *text, int length)
    {
        XmlEventReader &self = reader(userData);
        self.m_handler.text(std::string_view(text, size_t(length)));
        self.countEvent();
    }

    // The handler is not told of processing instructions and comments, but they count towards the
    // next pause.
    static void onOther(void *userData, const XML_Char *, const XML_Char *) { reader(userData).countEvent(); }
    static void onComment(void *userData, const XML_Char *) { reader(userData).countEvent(); }
};

XmlEventReader::XmlEventReader(XmlEventHandler &handler) : m_handler(handler)
{
    // The text comes as UTF-8 whatever its declaration claims: the source converted it.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    m_parser = parser;
    if (!parser)
        return;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &Callbacks::onStart, &Callbacks::onEnd);
    XML_SetCharacterDataHandler(parser, &Callbacks::onText);
    XML_SetProcessingInstructionHandler(parser, &Callbacks::onOther);
    XML_SetCommentHandler(parser, &Callbacks::onComment);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlEventReader::~XmlEventReader()
{
    if (m_parser)
        XML_ParserFree(parserOf(m_parser));
}

void XmlEventReader::setTextWanted(bool wanted)
{
    // Without a callback, text is not counted as events either, so pauses then come further apart
    // in the document.
    if (m_parser)
        XML_SetCharacterDataHandler(parserOf(m_parser), wanted ? &Callbacks::onText : nullptr);
}

void XmlEventReader::countEvent()
{
    // With m_pauseEvery at 100 the parser is suspended after events 99, 199 and so on. XML_TRUE
    // makes the stop one that resume() can continue from.
    ++m_events;
    // Stopping after the event before each n-th one gives way before the n-th.
    if (m_pauseEvery > 0 && (m_events + 1) % m_pauseEvery == 0)
        XML_StopParser(parserOf(m_parser), XML_TRUE);
}

XmlEventReader::Status XmlEventReader::statusOf(int expatStatus)
{
    switch (expatStatus) {
    case XML_STATUS_OK:
        return Status::Ok;
    case XML_STATUS_SUSPENDED:
        return Status::Paused;
    // Covers malformed input as well as the final stop for nesting too deep.
    default:
        return Status::Failed;
    }
}

XmlEventReader::Status XmlEventReader::feed(std::string_view piece)
{
    if (!m_parser)
        return Status::Failed;
    if (piece.size() > size_t(std::numeric_limits<int>::max()))
        return Status::Failed; // pieces are chunks of a few hundred kilobytes
    return statusOf(XML_Parse(parserOf(m_parser), piece.data(), int(piece.size()), XML_FALSE));
}

XmlEventReader::Status XmlEventReader::resume()
{
    if (!m_parser)
        return Status::Failed;
    // The rest of the piece may hold enough events to pause again, so one call need not finish it.
    return statusOf(XML_ResumeParser(parserOf(m_parser)));
}

XmlEventReader::Status XmlEventReader::finish()
{
    if (!m_parser)
        return Status::Failed;
    // An empty final piece tells expat that no more bytes will come.
    return statusOf(XML_Parse(parserOf(m_parser), "", 0, XML_TRUE));
}

QString XmlEventReader::errorText() const
{
    if (!m_parser)
        return QStringLiteral("no parser");
    XML_Parser parser = parserOf(m_parser);
    const QString what = m_tooDeep ? QStringLiteral("elements nested deeper than %1 levels").arg(kMaxDepth)
                                   : QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser)));
    return QStringLiteral("%1 at line %2")
        .arg(what)
        .arg(qint64(XML_GetCurrentLineNumber(parser)) + m_skippedLines);
}

} // namespace tesk
