#pragma once

#include <QString>

namespace tesk {

// The WMO weather code table of the forecast service: English and Spanish condition
// texts and the emoji of each code, by day and at night (forecast items always take
// the day form). Codes outside the table are "Unknown" / "Variable" / thermometer.
struct WeatherCodes {
    static QString condition(int code);
    static QString conditionEs(int code);
    static QString icon(int code, bool isDay);
    // The icon font's glyph name the views draw for a code (they draw no emoji).
    static QString iconName(int code, bool isDay);
};

} // namespace tesk
