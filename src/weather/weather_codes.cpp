/*
 * Maps a weather code to its texts, emoji and icon glyph through one constant table. Each public
 * method looks up the row with rowOf and converts one column to a QString; the two icon methods
 * also choose between the day and night columns. A code that is in no row gets the kUnknown row,
 * so the methods always have a row to read and callers need no check of their own.
 */
#include "weather/weather_codes.h"

namespace tesk {

namespace {

// One row of the table; `codes` ends at the first 0 after the first entry.
struct CodeRow {
    // Up to two codes share a row; a third would need a larger array or another row.
    int codes[2];
    // How many entries of codes are real. It tells the code 0 of the first row, with count 1, from
    // the 0 that only fills up a row such as {3, 0}.
    int count;
    const char16_t *condition;
    const char16_t *conditionEs;
    // Emoji are UTF-16, and those above U+FFFF take two units, so they are kept as strings and not
    // as single characters.
    const char16_t *dayIcon;
    const char16_t *nightIcon;
    // Glyph names for the icon font, plain Latin-1 and separate from the emoji; the two may differ
    // between day and night independently.
    const char *dayGlyph;
    const char *nightGlyph;
};

// U+2600 U+FE0F sun, U+1F319 crescent, U+1F324 sun behind small cloud, U+26C5 sun
// behind cloud, U+2601 U+FE0F cloud, U+1F32B fog, U+1F326 sun behind rain cloud,
// U+1F327 rain cloud, U+2744 U+FE0F snowflake, U+1F328 snow cloud, U+26C8 thunder cloud.
const CodeRow kRows[] = {
    {{0, 0}, 1, u"Clear Sky", u"Despejado", u"\u2600\uFE0F", u"\U0001F319", "wb_sunny", "nights_stay"},
    {{1, 0}, 1, u"Mainly Clear", u"Mayormente despejado", u"\U0001F324", u"\U0001F319", "wb_sunny", "nights_stay"},
    {{2, 0}, 1, u"Partly Cloudy", u"Parcialmente nublado", u"\u26C5", u"\u2601\uFE0F", "wb_cloudy", "cloud"},
    {{3, 0}, 1, u"Overcast", u"Nublado", u"\u2601\uFE0F", u"\u2601\uFE0F", "cloud", "cloud"},
    {{45, 48}, 2, u"Foggy", u"Niebla", u"\U0001F32B", u"\U0001F32B", "blur_on", "blur_on"},
    {{51, 53}, 2, u"Light Drizzle", u"Llovizna ligera", u"\U0001F326", u"\U0001F327", "grain", "grain"},
    {{55, 0}, 1, u"Dense Drizzle", u"Llovizna intensa", u"\U0001F326", u"\U0001F327", "grain", "grain"},
    {{61, 63}, 2, u"Rain", u"Lluvia", u"\U0001F327", u"\U0001F327", "umbrella", "umbrella"},
    {{65, 0}, 1, u"Heavy Rain", u"Lluvia intensa", u"\U0001F327", u"\U0001F327", "umbrella", "umbrella"},
    {{71, 73}, 2, u"Light Snow", u"Nevada ligera", u"\u2744\uFE0F", u"\u2744\uFE0F", "ac_unit", "ac_unit"},
    {{75, 0}, 1, u"Heavy Snow", u"Nevada intensa", u"\u2744\uFE0F", u"\u2744\uFE0F", "ac_unit", "ac_unit"},
    {{77, 0}, 1, u"Snow Grains", u"Granizo de nieve", u"\u2744\uFE0F", u"\u2744\uFE0F", "ac_unit", "ac_unit"},
    {{80, 81}, 2, u"Rain Showers", u"Chubascos", u"\U0001F326", u"\U0001F327", "umbrella", "umbrella"},
    {{82, 0}, 1, u"Heavy Showers", u"Chubascos intensos", u"\U0001F326", u"\U0001F327", "umbrella", "umbrella"},
    {{85, 86}, 2, u"Snow Showers", u"Chubascos de nieve", u"\U0001F328", u"\U0001F328", "ac_unit", "ac_unit"},
    {{95, 0}, 1, u"Thunderstorm", u"Tormenta", u"\u26C8", u"\u26C8", "flash_on", "flash_on"},
    {{96, 99}, 2, u"Thunderstorm with Hail", u"Tormenta con granizo", u"\u26C8", u"\u26C8", "flash_on", "flash_on"},
};

// U+1F321 thermometer.
const CodeRow kUnknown = {{0, 0}, 0, u"Unknown", u"Variable", u"\U0001F321", u"\U0001F321", "thermostat", "thermostat"};

// Scans the rows in order and returns the first match: 48 is found as the second entry of the fog
// row, while 4 is in no row and gives kUnknown. The reference stays valid because both the table
// and kUnknown are static.
const CodeRow &rowOf(int code)
{
    for (const CodeRow &row : kRows)
        for (int i = 0; i < row.count; ++i)
            if (row.codes[i] == code)
                return row;
    return kUnknown;
}

} // namespace

QString WeatherCodes::condition(int code)
{
    return QString::fromUtf16(rowOf(code).condition);
}

QString WeatherCodes::conditionEs(int code)
{
    return QString::fromUtf16(rowOf(code).conditionEs);
}

// Code 51 gives the sun behind a rain cloud by day and the plain rain cloud at night.
QString WeatherCodes::icon(int code, bool isDay)
{
    const CodeRow &row = rowOf(code);
    return QString::fromUtf16(isDay ? row.dayIcon : row.nightIcon);
}

// Code 2 gives "wb_cloudy" by day and "cloud" at night; an unknown code gives "thermostat" for
// both.
QString WeatherCodes::iconName(int code, bool isDay)
{
    const CodeRow &row = rowOf(code);
    return QString::fromLatin1(isDay ? row.dayGlyph : row.nightGlyph);
}

} // namespace tesk
