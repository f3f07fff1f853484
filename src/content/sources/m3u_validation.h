#pragma once

#include <QByteArrayView>
#include <QString>

namespace tesk {

class M3uValidation {
public:
    // After one leading byte-order mark: not blank, and holding both "#EXTM3U" and
    // "#EXTINF" (anywhere, exactly that case).
    static bool isValid(const QString &text);
    // The same for a text held as its UTF-8 bytes.
    static bool isValidUtf8(QByteArrayView utf8);
};

} // namespace tesk
