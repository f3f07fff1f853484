#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace tesk {

// The text of one guide field (a title, a description, a category, a display name)
// as it is gathered, nested text included. It keeps at most kMaxBytes of UTF-8, cut at
// a character boundary: no real field comes near, and a guide cannot make one field
// hold more than that however much text it nests inside it. Whatever pieces the text
// comes in, what is kept is the same: the longest start of the whole text within the
// bound that ends at a character boundary.
class XmlFieldText {
public:
    static constexpr size_t kMaxBytes = 64 * 1024;

    // Text as the event reader gives it (UTF-8, references resolved).
    void append(std::string_view utf8);
    // Character data the strict cursor found well-formed (xml_character_data.h).
    void appendRawText(std::string_view raw);
    void appendCdata(std::string_view raw);

    // The kept text, trimmed.
    QString trimmed() const;
    void clear();

private:
    void bound();

    std::string m_bytes;
    bool m_full = false;
};

} // namespace tesk
