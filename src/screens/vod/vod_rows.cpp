/*
 * Recognises the labels of year rows by pattern; each pattern is compiled once, on first use.
 */
#include "screens/vod/vod_rows.h"

#include "platform/regex/ecma_regex.h"

namespace tesk {

std::optional<int> yearOfYearRow(const QString &label)
{
    static const QRegularExpression yearRow = EcmaRegex::compile(QStringLiteral("^(?:Películas|Series)\\s+(\\d{4})$"));
    const QRegularExpressionMatch match = yearRow.match(label);
    if (!match.hasMatch())
        return std::nullopt;
    // "Series 2021" gives 2021; the anchors reject a label with anything before or after, such as
    // a fifth digit.
    return match.captured(1).toInt();
}

bool isFilmsYearRow(const QString &label)
{
    static const QRegularExpression filmsYearRow = EcmaRegex::compile(QStringLiteral("^Películas\\s+\\d{4}$"));
    return filmsYearRow.match(label).hasMatch();
}

} // namespace tesk
