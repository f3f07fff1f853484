/*
 * Cuts text to a number of UTF-16 units, either on UTF-16 itself or by walking the lead bytes of
 * UTF-8. Both ways leave out a character that would cross the bound, so they end the same text at
 * the same character.
 */
#include "platform/text/text_bound.h"

namespace tesk::text_bound {

QStringView firstUnits(QStringView text, qsizetype maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    qsizetype end = qMax<qsizetype>(maxUnits, 0);
    // text.at(end) exists because the text is longer than the bound here. With maxUnits 2, "a"
    // followed by a surrogate pair gives "a" alone.
    if (end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.first(end);
}

QString firstUnits(const QString &text, qsizetype maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    return firstUnits(QStringView(text), maxUnits).toString();
}

QByteArrayView firstUnitsOfUtf8(QByteArrayView valid, qsizetype maxUnits)
{
    // A UTF-8 byte never makes more than one unit: short texts need no walk.
    if (valid.size() <= maxUnits)
        return valid;
    const auto *bytes = reinterpret_cast<const uchar *>(valid.data());
    qsizetype at = 0;
    qsizetype units = 0;
    while (at < valid.size()) {
        const uchar lead = bytes[at];
        const qsizetype length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const qsizetype width = length == 4 ? 2 : 1; // four bytes: a surrogate pair
        if (units + width > maxUnits)
            break;
        units += width;
        at += length;
    }
    return valid.first(qMin(at, valid.size()));
}

} // namespace tesk::text_bound
