/*
 * Stateless helpers that tidy texts and turn ids into file name parts.
 */
#include "content/utils/string_utils.h"

namespace tesk {

std::optional<QString> StringUtils::safeString(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The whole trimmed text has to match, so "Null Island" is kept.
    if (trimmed.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0
        || trimmed.compare(QLatin1String("undefined"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return trimmed;
}

QString StringUtils::trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

QString StringUtils::safeFileKey(const QString &id)
{
    QString key = id;
    // Works by UTF-16 unit, so the length stays the same: "a/b" becomes "a_b", and an emoji stored
    // as a surrogate pair becomes "__".
    for (QChar &c : key) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
            || u == '-';
        if (!kept)
            c = u'_';
    }
    return key;
}

} // namespace tesk
