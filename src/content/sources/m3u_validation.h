#pragma once

#include <QString>

namespace tesk {

class M3uValidation {
public:
    // After one leading byte-order mark: not blank, and holding both "#EXTM3U" and
    // "#EXTINF" (anywhere, exactly that case).
    static bool isValid(const QString &text);
};

} // namespace tesk
