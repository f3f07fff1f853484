/*
 * Trims a text and tests the result, so blanks around a placeholder or its letter case don't
 * matter: " NULL " gives none.
 */
#include "shared/utils/string_utils.h"

namespace tesk {

std::optional<QString> StringUtils::safeString(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0
        || trimmed.compare(QLatin1String("undefined"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return trimmed;
}

} // namespace tesk
