/*
 * Percent-encodes text for addresses and reads form queries back. Both encoders share one loop
 * over UTF-8 bytes and differ only in how a space is written. The reader splits on the separators
 * first and decodes afterwards, so an encoded "&" or "=" stays inside its name or value.
 */
#include "content/network/url_encoding.h"

#include <QUrl>

namespace tesk {

namespace {

// Sees single UTF-8 bytes: the ranges are plain ASCII, so the bytes of a multi-byte character fail
// them and are escaped.
bool keptAsIs(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-': case '_': case '.': case '!': case '~': case '*': case '\'': case '(': case ')':
        return true;
    default:
        return false;
    }
}

QString encode(const QString &value, bool spaceAsPlus)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = value.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (keptAsIs(c)) {
            out += QLatin1Char(c);
        } else if (c == ' ' && spaceAsPlus) {
            out += QLatin1Char('+');
        } else {
            // Unsigned, as a negative char would give a negative index: byte 0xC3 picks hex[12]
            // and hex[3], written "%C3".
            const auto byte = static_cast<unsigned char>(c);
            out += QLatin1Char('%');
            out += QLatin1Char(hex[byte >> 4]);
            out += QLatin1Char(hex[byte & 0xF]);
        }
    }
    return out;
}

} // namespace

QString UrlEncoding::formValue(const QString &value)
{
    return encode(value, true);
}

QString UrlEncoding::formQuery(const QList<QPair<QString, QString>> &pairs)
{
    QString out;
    for (const auto &[name, value] : pairs) {
        // Each pair adds at least its "=", so `out` is empty only before the first pair, even with
        // empty names.
        if (!out.isEmpty())
            out += QLatin1Char('&');
        out += formValue(name);
        out += QLatin1Char('=');
        out += formValue(value);
    }
    return out;
}

QString UrlEncoding::component(const QString &value)
{
    return encode(value, false);
}

QList<QPair<QString, QString>> UrlEncoding::parseFormQuery(const QString &encodedQuery)
{
    const auto decode = [](QString part) {
        // Must precede the percent decoding, or an encoded plus would turn into a space: "a+b%2Bc"
        // gives "a b+c".
        part.replace(QLatin1Char('+'), QLatin1Char(' '));
        return QUrl::fromPercentEncoding(part.toUtf8());
    };
    QList<QPair<QString, QString>> pairs;
    const QStringList parts = encodedQuery.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        // Only the first "=" splits: "k=a=b" gives "k" and "a=b".
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        if (equals < 0)
            pairs.append({decode(part), QString()});
        else
            pairs.append({decode(part.left(equals)), decode(part.mid(equals + 1))});
    }
    return pairs;
}

std::optional<QString> UrlEncoding::formQueryValue(const QString &encodedQuery, const QString &name)
{
    // Stays unset when the name is absent; a name without a value gives an empty string.
    std::optional<QString> found;
    for (const auto &[key, value] : parseFormQuery(encodedQuery))
        if (key == name)
            found = value;
    return found;
}

} // namespace tesk
