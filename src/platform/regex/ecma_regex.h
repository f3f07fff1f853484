#pragma once

#include <QRegularExpression>
#include <QString>

namespace tesk {

// Regular expressions written in ECMAScript syntax, run by PCRE2 with ECMAScript's
// results. Differences that matter and are rewritten here:
//  - `$` outside a class matches only at the very end (PCRE also matches before a
//    final "\n"): rewritten to `\z`.
//  - `.` outside a class excludes "\n", "\r", U+2028 and U+2029 (PCRE excludes
//    only "\n"): rewritten to an explicit class.
//  - IgnoreCase: PCRE lets U+017F and U+212A match "s" and "k"; ECMAScript never
//    lets a non-ASCII character match an ASCII letter: such atoms are guarded.
//    (Pattern letters whose Unicode case set is larger still, such as "ß" or "å",
//    are not handled; no pattern of ours uses them under IgnoreCase.)
// `\b`, `\w`, `\d` and `\s` stay ASCII, as in ECMAScript without the Unicode flag.
// Compile once (function-local static) and share.
class EcmaRegex {
public:
    enum Flag { None = 0, IgnoreCase = 1 };

    static QRegularExpression compile(const QString &ecmaPattern, int flags = None);
    // The PCRE2 form of an ECMAScript pattern (exposed for tests).
    static QString translate(const QString &ecmaPattern, int flags = None);
};

// Replaces every match of `re` in `text` by `replacement` taken literally: user
// text never becomes a back-reference template.
QString replaceAllLiteral(const QString &text, const QRegularExpression &re, const QString &replacement);

// Whether `re` finds a match anywhere in `text`.
inline bool containsMatch(const QString &text, const QRegularExpression &re)
{
    return re.match(text).hasMatch();
}

// Orders by UTF-16 code units, case-sensitive, no locale rules (the sort order of names).
inline int compareCodeUnits(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseSensitive);
}

} // namespace tesk
