/*
 * Builds the keys by which add() tells repeated titles apart: normalize strips a title to plain
 * letters and digits, and keyFor puts the section number and a bar before it. The same title in
 * two sections therefore keeps two keys.
 */
#include "catalog/dedupe/flat_view_dedupe.h"

namespace tesk {

namespace {

// Knows only small letters, so normalize lowers the text first; an accented capital would pass
// unfolded and then be dropped.
char16_t foldAccent(char16_t c)
{
    if (c >= 0x00E0 && c <= 0x00E5)
        return u'a';
    if (c >= 0x00E8 && c <= 0x00EB)
        return u'e';
    if (c >= 0x00EC && c <= 0x00EF)
        return u'i';
    if (c >= 0x00F2 && c <= 0x00F6)
        return u'o';
    if (c >= 0x00F9 && c <= 0x00FC)
        return u'u';
    if (c == 0x00F1)
        return u'n';
    if (c == 0x00E7)
        return u'c';
    return c;
}

} // namespace

QString FlatViewDedupe::normalize(const QString &text)
{
    const QString lower = text.toLower();
    QString out;
    out.reserve(lower.size());
    for (const QChar ch : lower) {
        const char16_t c = foldAccent(ch.unicode());
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z'))
            out += QChar(c);
    }
    return out;
}

QString FlatViewDedupe::keyFor(const M3UEntry &entry)
{
    const bool hasSeriesTitle = entry.seriesTitle && !entry.seriesTitle->isEmpty();
    return QString::number(int(entry.section)) + QLatin1Char('|')
           + normalize(hasSeriesTitle ? *entry.seriesTitle : entry.name);
}

} // namespace tesk
