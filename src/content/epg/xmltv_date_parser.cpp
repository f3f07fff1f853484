#include "content/epg/xmltv_date_parser.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tesk {

namespace {

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days from 1970-01-01 to the given proleptic Gregorian date (month 1..12).
qint64 daysFromCivil(qint64 year, qint64 month, qint64 day)
{
    year -= month <= 2 ? 1 : 0;
    const qint64 era = floorDiv(year, 400);
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

template <typename Char>
int unit(Char c)
{
    return int(c);
}

template <typename Char>
bool isDigit(Char c)
{
    return unit(c) >= '0' && unit(c) <= '9';
}

// A decimal integer of a fixed-width field: digits with an optional sign.
template <typename Char>
std::optional<qint64> field(const Char *text, int length)
{
    int at = 0;
    bool negative = false;
    if (length > 1 && (unit(text[0]) == '+' || unit(text[0]) == '-')) {
        negative = unit(text[0]) == '-';
        at = 1;
    }
    qint64 value = 0;
    for (; at < length; ++at) {
        if (!isDigit(text[at]))
            return std::nullopt;
        value = value * 10 + (unit(text[at]) - '0');
    }
    return negative ? -value : value;
}

template <typename Char>
std::optional<qint64> calendarMs(const Char *text, qsizetype length)
{
    if (length < 14)
        return std::nullopt;
    const auto year = field(text, 4);
    const auto month = field(text + 4, 2);
    const auto day = field(text + 6, 2);
    const auto hour = field(text + 8, 2);
    const auto minute = field(text + 10, 2);
    const auto second = field(text + 12, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    return XmltvDateParser::utcMs(*year, *month, *day, *hour, *minute, *second);
}

// Signed offset in minutes of "+hhmm"/"-hhmm" at `at`, when there is one.
template <typename Char>
std::optional<qint64> offsetAt(const Char *text, qsizetype length, qsizetype at)
{
    if (at + 5 > length)
        return std::nullopt;
    const int sign = unit(text[at]);
    if (sign != '+' && sign != '-')
        return std::nullopt;
    for (int i = 1; i <= 4; ++i) {
        if (!isDigit(text[at + i]))
            return std::nullopt;
    }
    const qint64 hours = (unit(text[at + 1]) - '0') * 10 + (unit(text[at + 2]) - '0');
    const qint64 minutes = (unit(text[at + 3]) - '0') * 10 + (unit(text[at + 4]) - '0');
    const qint64 total = hours * 60 + minutes;
    return sign == '-' ? -total : total;
}

template <typename Char>
std::optional<qint64> parseAnywhereOffset(const Char *text, qsizetype length)
{
    const auto base = calendarMs(text, length);
    if (!base)
        return std::nullopt;
    for (qsizetype at = 0; at + 5 <= length; ++at) {
        if (const auto offset = offsetAt(text, length, at))
            return *base - *offset * 60'000;
    }
    return base;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A two-character number of the live guide's offset; 0 when it is not one.
qint64 digitsOrZero(std::string_view two)
{
    const auto value = field(two.data(), int(two.size()));
    return value.value_or(0);
}

// The shape nearly every guide writes, "YYYYMMDDhhmmss" alone or followed by
// " +hhmm" or " -hhmm", read without the general search for an offset: the reading is
// the same, a guide has hundreds of thousands of them.
std::optional<qint64> commonStamp(std::string_view text)
{
    const bool withOffset = text.size() == 20 && text[14] == ' ' && (text[15] == '+' || text[15] == '-');
    if (text.size() != 14 && !withOffset)
        return std::nullopt;
    qint64 digits[18] = {};
    int count = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (at == 14 || at == 15)
            continue;
        if (!isDigit(text[at]))
            return std::nullopt;
        digits[count++] = text[at] - '0';
    }
    const auto number = [&digits](int from, int length) {
        qint64 value = 0;
        for (int i = from; i < from + length; ++i)
            value = value * 10 + digits[i];
        return value;
    };
    const qint64 base = XmltvDateParser::utcMs(number(0, 4), number(4, 2), number(6, 2), number(8, 2), number(10, 2),
                                               number(12, 2));
    if (!withOffset)
        return base;
    const qint64 offset = number(14, 2) * 60 + number(16, 2);
    return base - (text[15] == '-' ? -offset : offset) * 60'000;
}

} // namespace

namespace {

// Eight bytes read as one number, the first byte lowest on the little-endian machines
// this runs on (the offset's check below masks by that order).
static_assert(std::endian::native == std::endian::little, "the stamp's offset check masks by byte order");

uint64_t eightBytes(const char *p)
{
    uint64_t value = 0;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Whether all eight bytes are ASCII digits: a high nibble of 3, and no low nibble
// that adding 6 carries past 9.
bool allDigits(uint64_t bytes)
{
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ULL;
    constexpr uint64_t kThrees = 0x3030303030303030ULL;
    return (bytes & kHigh) == kThrees && ((bytes + 0x0606060606060606ULL) & kHigh) == kThrees;
}

qint64 twoDigits(const char *p)
{
    return (p[0] - '0') * 10 + (p[1] - '0');
}

} // namespace

std::optional<qint64> XmltvStampMemo::parse(std::string_view text)
{
    // The shape commonStamp() reads, with the day's instant kept between stamps; the
    // sum is utcMs()'s own, which adds hours, minutes and seconds linearly.
    const bool withOffset = text.size() == 20 && text[14] == ' ' && (text[15] == '+' || text[15] == '-');
    if (text.size() != 14 && !withOffset)
        return XmltvDateParser::tryParseUtf8(text);
    const char *p = text.data();
    const uint64_t day = eightBytes(p);
    // Bytes 6 to 13 overlap the day's last two; the offset's four digits are checked
    // in the eight bytes ending with them, the four before (seconds, separator, sign)
    // read as zeros.
    bool digits = allDigits(day) && allDigits(eightBytes(p + 6));
    if (withOffset)
        digits = digits && allDigits((eightBytes(p + 12) & 0xFFFFFFFF00000000ULL) | 0x30303030ULL);
    if (!digits)
        return XmltvDateParser::tryParseUtf8(text); // signs and the like, read the general way
    if (!m_dayKnown || day != m_day) {
        m_day = day;
        m_dayKnown = true;
        m_dayMs = XmltvDateParser::utcMs(twoDigits(p) * 100 + twoDigits(p + 2), twoDigits(p + 4), twoDigits(p + 6),
                                         0, 0, 0);
    }
    const qint64 ms = m_dayMs + ((twoDigits(p + 8) * 60 + twoDigits(p + 10)) * 60 + twoDigits(p + 12)) * 1000;
    if (!withOffset)
        return ms;
    const qint64 offset = twoDigits(p + 16) * 60 + twoDigits(p + 18);
    return ms - (text[15] == '-' ? -offset : offset) * 60'000;
}

qint64 XmltvDateParser::utcMs(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second)
{
    // Months carry into years first; days, hours, minutes and seconds add linearly.
    const qint64 monthIndex = month - 1;
    year += floorDiv(monthIndex, 12);
    month = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
    const qint64 days = daysFromCivil(year, month, 1) + (day - 1);
    return (((days * 24 + hour) * 60 + minute) * 60 + second) * 1000;
}

std::optional<qint64> XmltvDateParser::tryParse(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return tryParse(QStringView(*text));
}

std::optional<qint64> XmltvDateParser::tryParse(QStringView text)
{
    return parseAnywhereOffset(text.utf16(), text.size());
}

std::optional<qint64> XmltvDateParser::tryParseUtf8(std::string_view text)
{
    if (const std::optional<qint64> common = commonStamp(text))
        return common;
    return parseAnywhereOffset(text.data(), qsizetype(text.size()));
}

std::optional<qint64> XmltvDateParser::tryParseAfterSeparator(std::string_view text)
{
    text = trimmed(text);
    const auto base = calendarMs(text.data(), qsizetype(text.size()));
    if (!base)
        return std::nullopt;
    if (text.size() < 16)
        return base;
    const std::string_view rest = trimmed(text.substr(15));
    if (rest.size() < 5)
        return base;
    const qint64 hours = digitsOrZero(rest.substr(1, 2));
    const qint64 minutes = digitsOrZero(rest.substr(3, 2));
    const qint64 offset = (hours * 60 + minutes) * (rest.front() == '-' ? -1 : 1);
    return *base - offset * 60'000;
}

} // namespace tesk
