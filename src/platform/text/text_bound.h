#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace tesk::text_bound {

// Cutting outside texts to a length bound, in UTF-16 units, never between the two
// halves of a surrogate pair (a character beyond the first plane that would cross
// the bound is left out whole).

// The longest start of `text` of at most `maxUnits` units.
QStringView firstUnits(QStringView text, qsizetype maxUnits);
// The same as a string: `text` itself (shared, not copied) when it is within the bound.
QString firstUnits(const QString &text, qsizetype maxUnits);
// The bytes of the same start of the text of well-formed UTF-8, found without decoding
// it (a text of at most `maxUnits` bytes is returned whole at once).
QByteArrayView firstUnitsOfUtf8(QByteArrayView valid, qsizetype maxUnits);

} // namespace tesk::text_bound
