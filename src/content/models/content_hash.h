#pragma once

#include <QString>

namespace tesk {

// Whether `text` has the form of a content hash: 40 lower-case hexadecimal digits
// (the SHA-1 of a playlist body). Anything that deletes by hash checks this first,
// so an empty or malformed hash can never select more than it names.
inline bool isContentHash(const QString &text)
{
    if (text.size() != 40)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

} // namespace tesk
