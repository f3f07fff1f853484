/*
 * Builds a playlist entry's JSON text by appending to the caller's string. appendEntryLine opens
 * the object and passes each member to a helper, which writes the key through appendKey and then
 * the value. The only state they share is the string itself: its last character tells appendKey
 * whether a comma is due. Keys are copied without escaping, so they have to be plain literals.
 */
#include "entry_line.h"

#include "catalog/classification/title_normalizer.h"

#include <QByteArray>

#include <array>
#include <optional>

namespace indexctl {

namespace {

using tesk::ContentSection;
using tesk::M3UEntry;

void appendString(std::string &out, const QString &text)
{
    // toUtf8 gives well-formed UTF-8 (a lone surrogate becomes a replacement), so only
    // the quote, the backslash and the control characters need escaping.
    const QByteArray utf8 = text.toUtf8();
    out.push_back('"');
    for (const char ch : utf8) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fall below 0x20.
        // The cast lets it reach the last branch and pass through unchanged.
        const auto byte = static_cast<unsigned char>(ch);
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                                    '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
                out += "\\u00";
                out.push_back(kHex[byte >> 4]);
                out.push_back(kHex[byte & 0xF]);
            } else {
                out.push_back(ch);
            }
        }
    }
    out.push_back('"');
}

// Needs a non-empty string, since it reads the last character. Only a just opened object ends in a
// brace here: a text value such as "a{" ends in its closing quote.
void appendKey(std::string &out, const char *key)
{
    if (out.back() != '{')
        out.push_back(',');
    out.push_back('"');
    out += key;
    out += "\":";
}

void appendText(std::string &out, const char *key, const QString &text)
{
    appendKey(out, key);
    appendString(out, text);
}

// An absent text becomes null and an empty one "", so the member is present either way and readers
// can tell the two apart.
void appendOptionalText(std::string &out, const char *key, const std::optional<QString> &text)
{
    appendKey(out, key);
    if (text)
        appendString(out, *text);
    else
        out += "null";
}

template <typename Number>
void appendOptionalNumber(std::string &out, const char *key, const std::optional<Number> &number)
{
    appendKey(out, key);
    out += number ? std::to_string(*number) : std::string("null");
}

// The title an entry is shown and looked up by: a film's name, an episode's series.
QString titleSource(const M3UEntry &entry)
{
    // An episode whose series title is missing or empty falls back to the entry's own name.
    if (entry.section == ContentSection::series && entry.seriesTitle && !entry.seriesTitle->isEmpty())
        return *entry.seriesTitle;
    return entry.name;
}

} // namespace

// Only appends, so the string may already hold earlier lines.
void appendEntryLine(std::string &out, const M3UEntry &entry, bool withTitles)
{
    out.push_back('{');
    appendText(out, "id", entry.id);
    appendText(out, "name", entry.name);
    appendText(out, "logo", entry.logo);
    appendText(out, "group", entry.group);
    appendText(out, "url", entry.url);
    appendText(out, "section", tesk::contentSectionName(entry.section));
    appendOptionalText(out, "seriesTitle", entry.seriesTitle);
    // The explicit std::optional lets the template deduce its number type, which it could not do
    // from a plain number.
    appendOptionalNumber(out, "season", std::optional<int>(entry.season));
    appendOptionalNumber(out, "episode", std::optional<int>(entry.episode));
    appendOptionalText(out, "episodeTitle", entry.episodeTitle);
    appendOptionalNumber(out, "year", std::optional<int>(entry.year));
    appendOptionalNumber(out, "index", std::optional<qint64>(entry.index));
    appendText(out, "subtitle", entry.subtitle);
    // What the posters show and what the movie databases are asked, so the title
    // cleaner can be checked on any list from outside.
    if (withTitles && (entry.section == ContentSection::movies || entry.section == ContentSection::series)) {
        const QString title = titleSource(entry);
        appendText(out, "displayTitle", tesk::TitleNormalizer::forDisplay(title));
        appendText(out, "queryTitle", tesk::TitleNormalizer::clean(title));
    }
    out += "}\n";
}

} // namespace indexctl
