/*
 * Adapts ECMAScript patterns to the PCRE syntax of QRegularExpression, and replaces matches with
 * plain text. compile() passes the pattern through translate(), which rewrites the dollar sign and
 * the dot; an invalid pattern is logged and still returned, and matches nothing.
 */
#include "core/platform/ecma_regex.h"

#include "core/debug/debug_log.h"

namespace tesk {

QString EcmaRegex::translate(const QString &pattern)
{
    QString out;
    out.reserve(pattern.size() + 16);
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // An escaped pair is copied whole before the other tests, so \$ and \. stay literal and a
        // \] inside a class does not close it.
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            out += c;
            out += pattern.at(++i);
            continue;
        }
        if (inClass) {
            if (c == QLatin1Char(']'))
                inClass = false;
            out += c;
            continue;
        }
        if (c == QLatin1Char('[')) {
            inClass = true;
            out += c;
            // A "]" right after "[" or "[^" is a literal in PCRE but closes an empty
            // class in ECMAScript; none of our patterns use either form.
            continue;
        }
        if (c == QLatin1Char('$')) {
            // A dollar sign in PCRE also matches before a final newline, while \z matches only at
            // the very end: "a$" must not match "a\n".
            out += QStringLiteral("\\z");
            continue;
        }
        if (c == QLatin1Char('.')) {
            out += QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");
            continue;
        }
        out += c;
    }
    return out;
}

QRegularExpression EcmaRegex::compile(const QString &ecmaPattern, int flags)
{
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (flags & IgnoreCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression re(translate(ecmaPattern), options);
    if (!re.isValid())
        DebugLog::line(QStringLiteral("[Regex]"), QStringLiteral("invalid pattern ") + ecmaPattern + QStringLiteral(": ")
                                                          + re.errorString());
    re.optimize();
    return re;
}

// Inserts the replacement as it stands, so "\1" in it is not read as a capture reference. With
// pattern \d+ and replacement "-", "a1b22c" is built from "a", "-", "b", "-" and the tail "c",
// giving "a-b-c".
QString replaceAllLiteral(const QString &text, const QRegularExpression &re, const QString &replacement)
{
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    bool any = false;
    while (it.hasNext()) {
        const auto match = it.next();
        any = true;
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += replacement;
        last = match.capturedEnd();
    }
    if (!any)
        return text;
    out += QStringView(text).mid(last);
    return out;
}

} // namespace tesk
