#include "content/xml/xml_text_decoder.h"

#include <algorithm>

namespace tesk {

namespace {

// A declaration longer than this is not one a guide writes: the text is read as UTF-8.
constexpr size_t kMaxDeclaration = 1024;

bool isDeclarationSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether `head` is a start of `literal` that more bytes could complete.
bool mayBecome(std::string_view head, std::string_view literal)
{
    return head.size() < literal.size() && literal.substr(0, head.size()) == head;
}

// The value of the declaration's "encoding"; empty when it names none.
std::string_view encodingName(std::string_view declaration)
{
    for (size_t at = declaration.find("encoding"); at != std::string_view::npos;
         at = declaration.find("encoding", at + 1)) {
        if (at == 0 || !isDeclarationSpace(declaration[at - 1]))
            continue;
        size_t i = at + std::string_view("encoding").size();
        while (i < declaration.size() && isDeclarationSpace(declaration[i]))
            ++i;
        if (i >= declaration.size() || declaration[i] != '=')
            continue;
        ++i;
        while (i < declaration.size() && isDeclarationSpace(declaration[i]))
            ++i;
        if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
            return {};
        const size_t close = declaration.find(declaration[i], i + 1);
        if (close == std::string_view::npos)
            return {};
        return declaration.substr(i + 1, close - i - 1);
    }
    return {};
}

struct Sniffed {
    bool decided = false;
    std::optional<SingleByteEncoding> encoding;
};

// What the start of a document says of its encoding; undecided while more bytes
// could change the answer (`whole`: no more bytes come).
Sniffed sniff(std::string_view head, bool whole)
{
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    static constexpr std::string_view kOpen = "<?xml";
    const Sniffed utf8{true, std::nullopt};
    // "<?xml" needs the white space after it too.
    if (!whole && (mayBecome(head, kByteOrderMark) || mayBecome(head, kOpen) || head == kOpen))
        return {};
    if (head.size() <= kOpen.size() || head.substr(0, kOpen.size()) != kOpen)
        return utf8; // a byte order mark, or no declaration: UTF-8
    if (!isDeclarationSpace(head[kOpen.size()]))
        return utf8;
    const size_t end = head.find("?>");
    if (end == std::string_view::npos)
        return whole || head.size() >= kMaxDeclaration ? utf8 : Sniffed{};
    return {true, SingleByteEncoding::named(encodingName(head.substr(kOpen.size(), end - kOpen.size())))};
}

} // namespace

const std::vector<std::string_view> &XmlTextDecoder::next(std::string_view chunk, bool last)
{
    if (m_repair) {
        if (!m_head.isEmpty())
            m_head = QByteArray(); // its pieces were read
        return m_repair->next(chunk, last);
    }
    std::string_view head = chunk;
    if (!m_head.isEmpty()) {
        m_head.append(chunk.data(), qsizetype(chunk.size()));
        head = std::string_view(m_head.constData(), size_t(m_head.size()));
    }
    const Sniffed sniffed = sniff(head, last);
    if (!sniffed.decided) {
        if (m_head.isEmpty())
            m_head = QByteArray(chunk.data(), qsizetype(chunk.size()));
        return m_none;
    }
    m_repair.emplace(sniffed.encoding);
    // Held bytes stay until the next call, which is as long as their pieces live.
    return m_repair->next(head, last);
}

} // namespace tesk
