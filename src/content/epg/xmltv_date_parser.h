#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesk {

// XMLTV time stamps: "YYYYMMDDhhmmss" and an optional offset from UTC. Static,
// never fails: anything unreadable gives none. Results are milliseconds since the
// epoch.
class XmltvDateParser {
public:
    // The first 14 characters as a UTC calendar time (a field out of range carries
    // into the next unit: month 13 is January of the next year), minus the first
    // "+hhmm" or "-hhmm" found anywhere in the text.
    static std::optional<qint64> tryParse(const std::optional<QString> &text);
    static std::optional<qint64> tryParse(QStringView text);
    // The same over UTF-8 bytes (attribute values as the XML reader gives them).
    static std::optional<qint64> tryParseUtf8(std::string_view text);

    // The live guide's own reading: the text trimmed; the offset is taken only after
    // one separator character following the 14 digits ("…000000 +0100"), so 14
    // digits directly followed by the sign read as UTC.
    static std::optional<qint64> tryParseAfterSeparator(std::string_view text);

    // Milliseconds since the epoch of a UTC calendar time whose fields may lie out
    // of range (they carry over).
    static qint64 utcMs(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second);
};

// The last time stamp read (tryParseUtf8) and its instant: a programme mostly starts
// when the one before it stopped, so every other stamp is the one just read. The day
// of the last stamp of the common shape is kept too: a guide's stamps fall on a few
// days, and its calendar reckoning is most of a reading.
class XmltvStampMemo {
public:
    std::optional<qint64> read(std::string_view bytes)
    {
        if (!m_read || bytes != m_text) {
            m_text.assign(bytes);
            m_value = parse(bytes);
            m_read = true;
        }
        return m_value;
    }

private:
    std::optional<qint64> parse(std::string_view bytes);

    std::string m_text;
    std::optional<qint64> m_value;
    bool m_read = false;
    uint64_t m_day = 0; // the bytes "YYYYMMDD" of the last common stamp
    bool m_dayKnown = false;
    qint64 m_dayMs = 0;
};

} // namespace tesk
