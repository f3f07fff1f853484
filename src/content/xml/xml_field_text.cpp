#include "content/xml/xml_field_text.h"

#include "content/xml/xml_character_data.h"

namespace tesk {

namespace {

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

void XmlFieldText::append(std::string_view utf8)
{
    if (m_full)
        return;
    // Never more than one byte past the bound (short of it while not full): enough
    // to see where the cut falls.
    m_bytes.append(utf8.substr(0, kMaxBytes + 1 - m_bytes.size()));
    bound();
}

void XmlFieldText::appendRawText(std::string_view raw)
{
    if (m_full)
        return;
    // Raw text is at most a held programme's bytes (the skimmer's own bound).
    strict_xml::appendText(m_bytes, raw);
    bound();
}

void XmlFieldText::appendCdata(std::string_view raw)
{
    if (m_full)
        return;
    strict_xml::appendCdata(m_bytes, raw);
    bound();
}

void XmlFieldText::bound()
{
    if (m_bytes.size() <= kMaxBytes)
        return;
    // The byte at the bound starts the first character left out, unless it
    // continues one that began before it: then that one goes too.
    size_t cut = kMaxBytes;
    while (cut > 0 && isContinuation(m_bytes[cut]))
        --cut;
    m_bytes.resize(cut);
    m_full = true;
}

QString XmlFieldText::trimmed() const
{
    return QString::fromUtf8(m_bytes.data(), qsizetype(m_bytes.size())).trimmed();
}

void XmlFieldText::clear()
{
    m_bytes.clear();
    m_full = false;
}

} // namespace tesk
