#pragma once

#include <QString>

namespace tesk {

// A count in words: `one` when `count` is 1, else `many`, with "{n}" replaced by the
// count. Both texts come already translated, so the key check sees their literals:
//     countedText(n, AppStrings::tr("{n} fuente"), AppStrings::tr("{n} fuentes"))
inline QString countedText(qint64 count, QString one, QString many)
{
    QString &text = count == 1 ? one : many;
    return text.replace(QStringLiteral("{n}"), QString::number(count));
}

} // namespace tesk
