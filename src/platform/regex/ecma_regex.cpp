#include "platform/regex/ecma_regex.h"

#include "platform/debug/debug_log.h"

namespace tesk {

namespace {

// Under IgnoreCase PCRE2 (in UTF mode) also matches the two non-ASCII letters whose
// case folds to an ASCII one: U+017F (long s, folds to "s") and U+212A (Kelvin
// sign, folds to "k"). ECMAScript without the Unicode flag never lets a non-ASCII
// character match an ASCII one, so atoms that could match "s" or "k" are guarded.
const QString kFoldingMates = QStringLiteral("(?-i:[\\x{17F}\\x{212A}])");

bool isFoldingLetter(char16_t c)
{
    return c == u's' || c == u'S' || c == u'k' || c == u'K';
}

bool rangeHoldsFoldingLetter(char16_t low, char16_t high)
{
    for (char16_t c : {u's', u'S', u'k', u'K'})
        if (low <= c && c <= high)
            return true;
    return false;
}

// One member of a character class: a single character (`ch` set) or a class escape
// such as \w (ch 0, which folds to nothing ASCII-exotic).
struct ClassItem {
    qsizetype end = 0; // index after the item
    char16_t ch = 0;
};

ClassItem readClassItem(const QString &pattern, qsizetype at)
{
    const char16_t c = pattern.at(at).unicode();
    if (c != u'\\' || at + 1 >= pattern.size())
        return {at + 1, c};
    const char16_t escaped = pattern.at(at + 1).unicode();
    const bool letterOrDigit = (escaped >= u'a' && escaped <= u'z') || (escaped >= u'A' && escaped <= u'Z')
                               || (escaped >= u'0' && escaped <= u'9');
    // \w, \d, \s and escapes such as \n or \x..: never an ASCII letter of their own.
    return {at + 2, letterOrDigit ? char16_t(0) : escaped};
}

// The class that starts at `open` ("["): where it ends (after "]"), whether it is
// negated and whether it may match "s" or "k" (directly or through a range).
struct ClassScan {
    qsizetype end = 0;
    bool negated = false;
    bool holdsFoldingLetter = false;
};

ClassScan scanClass(const QString &pattern, qsizetype open)
{
    ClassScan scan;
    qsizetype at = open + 1;
    if (at < pattern.size() && pattern.at(at) == u'^') {
        scan.negated = true;
        ++at;
    }
    // A "]" right after "[" or "[^" is a literal in PCRE but closes an empty class
    // in ECMAScript; none of our patterns use either form.
    while (at < pattern.size() && pattern.at(at) != u']') {
        const ClassItem first = readClassItem(pattern, at);
        at = first.end;
        if (at + 1 < pattern.size() && pattern.at(at) == u'-' && pattern.at(at + 1) != u']') {
            const ClassItem last = readClassItem(pattern, at + 1);
            if (first.ch && last.ch) {
                scan.holdsFoldingLetter = scan.holdsFoldingLetter || rangeHoldsFoldingLetter(first.ch, last.ch);
                at = last.end;
                continue;
            }
        }
        scan.holdsFoldingLetter = scan.holdsFoldingLetter || isFoldingLetter(first.ch);
    }
    scan.end = qMin(at + 1, pattern.size());
    return scan;
}

} // namespace

QString EcmaRegex::translate(const QString &pattern, int flags)
{
    const bool ignoreCase = flags & IgnoreCase;
    QString out;
    out.reserve(pattern.size() + 16);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            out += c;
            out += pattern.at(++i);
            continue;
        }
        if (c == QLatin1Char('[')) {
            const ClassScan scan = scanClass(pattern, i);
            const QStringView text = QStringView(pattern).sliced(i, scan.end - i);
            i = scan.end - 1;
            if (!ignoreCase || !scan.holdsFoldingLetter)
                out += text;
            else if (scan.negated) // [^s] does match the long s in ECMAScript
                out += QStringLiteral("(?:") + kFoldingMates + u'|' + text.toString() + u')';
            else
                out += QStringLiteral("(?:(?!") + kFoldingMates + u')' + text.toString() + u')';
            continue;
        }
        if (c == QLatin1Char('(') && pattern.mid(i, 3) == QLatin1String("(?<") && i + 3 < pattern.size()
            && pattern.at(i + 3) != u'=' && pattern.at(i + 3) != u'!') {
            // A group name is no pattern text.
            const qsizetype close = pattern.indexOf(u'>', i);
            const qsizetype end = close < 0 ? pattern.size() : close + 1;
            out += QStringView(pattern).sliced(i, end - i);
            i = end - 1;
            continue;
        }
        if (c == QLatin1Char('$')) {
            out += QStringLiteral("\\z");
            continue;
        }
        if (c == QLatin1Char('.')) {
            out += QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");
            continue;
        }
        if (ignoreCase && isFoldingLetter(c.unicode())) {
            const QChar lower = c.toLower();
            out += QStringLiteral("(?-i:[") + lower + lower.toUpper() + QStringLiteral("])");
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
    QRegularExpression re(translate(ecmaPattern, flags), options);
    if (!re.isValid())
        DebugLog::line(QStringLiteral("[Regex]"), QStringLiteral("invalid pattern ") + ecmaPattern + QStringLiteral(": ")
                                                          + re.errorString());
    re.optimize();
    return re;
}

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
