/*
 * Appends checked character data to a string, turning line ends into '\n' and, for text but not
 * CDATA, references into their characters. Both entry points share one loop that jumps from one
 * special byte to the next and copies the run between them whole. It does no checking of its own:
 * the raw bytes must have passed the strict cursor first.
 */
#include "content/xml/xml_character_data.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tesk::strict_xml {

namespace {

// Writes the code point as one to four bytes of UTF-8; 0xE9, for example, becomes 0xC3 0xA9.
void appendCodePoint(std::string &out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// At '&' of a reference the cursor has checked: appends what it stands for and
// returns the length of the reference.
size_t appendReference(std::string &out, std::string_view raw)
{
    // `raw` runs on past the reference, so the first ';' marks its end. For "&amp;" that is index
    // 4, the body is "amp" and the length returned is 5.
    const size_t semicolon = raw.find(';');
    const std::string_view body = raw.substr(1, semicolon - 1);
    if (body.front() == '#') {
        const bool hex = body.size() > 1 && body[1] == 'x';
        uint32_t code = 0;
        for (const char c : body.substr(hex ? 2 : 1)) {
            // Setting bit 0x20 folds 'A' to 'a'. "&#x4A;" gives 4, then 4 * 16 + 10 = 74, the
            // letter J. The cursor allows at most eight digits, so `code` cannot overflow.
            const uint32_t digit = c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
            code = code * (hex ? 16 : 10) + digit;
        }
        appendCodePoint(out, code);
    } else if (body == "amp") {
        out += '&';
    } else if (body == "lt") {
        out += '<';
    } else if (body == "gt") {
        out += '>';
    } else if (body == "quot") {
        out += '"';
    } else {
        // Only "apos" is left of the five names the cursor accepts.
        out += '\'';
    }
    return semicolon + 1;
}

// Gives `end` when nothing is found, so the nearer of two results can be taken without a special
// case.
const char *nextOf(const char *from, const char *end, char c)
{
    const void *found = std::memchr(from, c, size_t(end - from));
    return found ? static_cast<const char *>(found) : end;
}

// Most text has neither a reference nor a '\r': it is found so with two quick scans
// and copied whole.
void appendCharacterData(std::string &out, std::string_view raw, bool references)
{
    const char *p = raw.data();
    const char *end = p + raw.size();
    const char *nextReturn = nextOf(p, end, '\r');
    const char *nextReference = references ? nextOf(p, end, '&') : end;
    while (true) {
        const char *stop = std::min(nextReturn, nextReference);
        out.append(p, size_t(stop - p));
        if (stop == end)
            return;
        if (stop == nextReturn) {
            out += '\n';
            p = stop + (stop + 1 < end && stop[1] == '\n' ? 2 : 1);
            nextReturn = nextOf(p, end, '\r');
        } else {
            p = stop + appendReference(out, std::string_view(stop, size_t(end - stop)));
            // The other position needs no new search, since a checked reference holds no '\r'.
            nextReference = nextOf(p, end, '&');
        }
    }
}

} // namespace

void appendText(std::string &out, std::string_view raw)
{
    appendCharacterData(out, raw, true);
}

void appendCdata(std::string &out, std::string_view raw)
{
    appendCharacterData(out, raw, false);
}

} // namespace tesk::strict_xml
