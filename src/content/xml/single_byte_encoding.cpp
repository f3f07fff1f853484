/*
 * Finds the table of upper-half characters that belongs to an encoding name. The tables are built
 * at compile time, each starting as Latin-1 and then overwritten where it differs, and a
 * SingleByteEncoding only points to one of them.
 */
#include "content/xml/single_byte_encoding.h"

#include <QByteArray>

namespace tesk {

namespace {

using HighHalf = std::array<char16_t, 128>;

// Latin-1's own characters: the byte's value.
constexpr HighHalf latin1()
{
    HighHalf high{};
    // Entry i belongs to byte 0x80 + i, the same offset character() takes off again.
    for (size_t i = 0; i < high.size(); ++i)
        high[i] = char16_t(0x80 + i);
    return high;
}

constexpr HighHalf windows1252()
{
    HighHalf high = latin1();
    // 0x80 to 0x9F; the five bytes Windows leaves undefined keep their Latin-1 value.
    constexpr char16_t kC1[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Fills bytes 0x80 to 0x9F only, so byte 0x80 gives 0x20AC; from 0xA0 up the Latin-1 values
    // stand.
    for (size_t i = 0; i < 32; ++i)
        high[i] = kC1[i];
    return high;
}

constexpr HighHalf latin9()
{
    HighHalf high = latin1();
    high[0xA4 - 0x80] = 0x20AC; // euro sign
    high[0xA6 - 0x80] = 0x0160;
    high[0xA8 - 0x80] = 0x0161;
    high[0xB4 - 0x80] = 0x017D;
    high[0xB8 - 0x80] = 0x017E;
    high[0xBC - 0x80] = 0x0152;
    high[0xBD - 0x80] = 0x0153;
    high[0xBE - 0x80] = 0x0178;
    return high;
}

// These live as long as the program, so the pointer in a returned encoding never dangles.
constexpr HighHalf kWindows1252 = windows1252();
constexpr HighHalf kLatin9 = latin9();

} // namespace

std::optional<SingleByteEncoding> SingleByteEncoding::named(std::string_view name)
{
    // A string_view need not end in a zero byte, hence the copy by length. The known names are in
    // lower case and must match exactly, without blanks around them.
    const QByteArray lower = QByteArray(name.data(), qsizetype(name.size())).toLower();
    for (const char *known : {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1", "windows-1252",
                              "cp1252", "x-cp1252"}) {
        if (lower == known)
            return SingleByteEncoding(&kWindows1252);
    }
    for (const char *known : {"iso-8859-15", "iso8859-15", "iso_8859-15", "latin9", "latin-9", "l9"}) {
        if (lower == known)
            return SingleByteEncoding(&kLatin9);
    }
    return std::nullopt;
}

} // namespace tesk
