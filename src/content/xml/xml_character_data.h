#pragma once

#include <string>
#include <string_view>

// Character data the strict cursor (xml_strict_cursor.h) has found well-formed, turned
// into what the event reader reports for it, so that a programme read from its bytes
// gives the guide the very texts the reader would.
namespace tesk::strict_xml {

// Text between tags: references resolved, each "\r\n" and lone "\r" read as "\n".
void appendText(std::string &out, std::string_view raw);
// The inside of a CDATA section: line ends as in text, nothing else touched.
void appendCdata(std::string &out, std::string_view raw);

} // namespace tesk::strict_xml
