/*
 * Finds calls of two AppStrings functions in C++ source text without parsing the language: one
 * cursor walks the text from start to end, shared and moved by the scanner's methods. The main
 * loop steps over comments and literals first, then reads whole identifiers, and tries to read a
 * call after the name AppStrings. A call whose first argument is a plain literal comes back with
 * its decoded text, one with a computed argument without it. A reader that gives up may leave the
 * cursor part way, so its caller puts it back before scanning goes on.
 */
#include "text_call_scanner.h"

#include <QByteArray>

namespace tesk::testing {

namespace {

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

class Scanner {
public:
    explicit Scanner(const QString &source) : m_s(source) {}

    QList<TextCall> run()
    {
        QList<TextCall> calls;
        while (m_i < m_s.size()) {
            if (skipCommentOrLiteral())
                continue;
            const QChar c = m_s[m_i];
            if (!isIdentStart(c)) {
                ++m_i;
                continue;
            }
            const qsizetype start = m_i;
            // Takes the whole identifier, so the tail of a longer name such as MyAppStrings does
            // not match.
            const QString ident = readIdent();
            if (ident != u"AppStrings")
                continue;
            // If no call follows, scanning goes on just after the name, so whatever the attempt
            // passed over is scanned again as ordinary code.
            const qsizetype resume = m_i;
            if (auto call = readCall(start)) {
                calls << *call;
            } else {
                m_i = resume;
            }
        }
        return calls;
    }

private:
    // Past the end this gives a null QChar, which equals none of the characters looked for, so
    // lookahead needs no bounds check of its own.
    QChar at(qsizetype i) const { return i < m_s.size() ? m_s[i] : QChar(); }

    QString readIdent()
    {
        const qsizetype start = m_i;
        while (m_i < m_s.size() && isIdentChar(m_s[m_i]))
            ++m_i;
        return m_s.mid(start, m_i - start);
    }

    // Skips a comment, a string literal or a character literal at the cursor.
    bool skipCommentOrLiteral()
    {
        const QChar c = at(m_i);
        if (c == u'/' && at(m_i + 1) == u'/') {
            while (m_i < m_s.size() && m_s[m_i] != u'\n')
                ++m_i;
            return true;
        }
        if (c == u'/' && at(m_i + 1) == u'*') {
            // The search starts behind the opening marker, so its star cannot serve as the closing
            // one too. An unclosed comment runs to the end of the source.
            const qsizetype end = m_s.indexOf(QStringLiteral("*/"), m_i + 2);
            m_i = end < 0 ? m_s.size() : end + 2;
            return true;
        }
        if (c == u'"') {
            skipQuoted(u'"');
            return true;
        }
        if (c == u'\'') {
            // A digit separator (1'000) is not a character literal.
            if (m_i > 0 && m_s[m_i - 1].isDigit()) {
                ++m_i;
                return true;
            }
            skipQuoted(u'\'');
            return true;
        }
        if (isIdentStart(c)) {
            // A raw string (R"(…)", u8R"x(…)x"): its body may hold anything.
            const qsizetype start = m_i;
            const QString ident = readIdent();
            if (ident.endsWith(u'R') && at(m_i) == u'"' && (ident == u"R" || ident == u"u8R" || ident == u"uR" || ident == u"UR" || ident == u"LR")) {
                const qsizetype open = m_s.indexOf(u'(', m_i);
                if (open > 0) {
                    // In R"x(a)x" the delimiter between quote and parenthesis is x, so the body
                    // ends at )x" and a plain )" inside it is passed over.
                    const QString close = u')' + m_s.mid(m_i + 1, open - m_i - 1) + u'"';
                    const qsizetype end = m_s.indexOf(close, open);
                    m_i = end < 0 ? m_s.size() : end + close.size();
                    return true;
                }
            }
            // Not a raw string: the identifier is given back, since run() has to read it itself to
            // compare it with AppStrings.
            m_i = start;
        }
        return false;
    }

    // Moves from the opening quote to just past the closing one. A backslash takes the next
    // character with it, so an escaped quote does not close the literal. A line end stops it too,
    // which limits an unmatched quote to its own line. The cursor may end beyond the source, where
    // the loops stop.
    void skipQuoted(QChar quote)
    {
        ++m_i;
        while (m_i < m_s.size() && m_s[m_i] != quote && m_s[m_i] != u'\n')
            m_i += m_s[m_i] == u'\\' ? 2 : 1;
        ++m_i;
    }

    void skipSpaceAndComments()
    {
        while (m_i < m_s.size()) {
            if (m_s[m_i].isSpace()) {
                ++m_i;
            } else if (at(m_i) == u'/' && (at(m_i + 1) == u'/' || at(m_i + 1) == u'*')) {
                // With a slash and then a slash or star ahead, this takes one of the two comment
                // branches, so no literal is swallowed here.
                skipCommentOrLiteral();
            } else {
                break;
            }
        }
    }

    // Consumes the token after optional space and comments. On failure the space stays consumed,
    // and restoring the cursor is left to the callers.
    bool expect(QStringView token)
    {
        skipSpaceAndComments();
        if (!QStringView(m_s).mid(m_i).startsWith(token))
            return false;
        m_i += token.size();
        return true;
    }

    // After "AppStrings": "::", the function, "(" and the first argument.
    std::optional<TextCall> readCall(qsizetype callStart)
    {
        if (!expect(u"::"))
            return std::nullopt;
        skipSpaceAndComments();
        if (m_i >= m_s.size() || !isIdentStart(m_s[m_i]))
            return std::nullopt;
        const QString function = readIdent();
        if (function != u"tr" && function != u"pinnedLabel")
            return std::nullopt;
        if (!expect(u"("))
            return std::nullopt;
        TextCall call;
        call.function = function;
        call.line = int(QStringView(m_s).left(callStart).count(u'\n')) + 1;
        const qsizetype argument = m_i;
        call.literal = readLiteralArgument();
        // A computed argument is scanned again from its start, so calls nested in it, such as a
        // second AppStrings::tr( in a conditional, are found too.
        if (!call.literal)
            m_i = argument;
        return call;
    }

    // The first argument when it is a literal and nothing else.
    std::optional<QString> readLiteralArgument()
    {
        skipSpaceAndComments();
        std::optional<QString> text;
        if (QStringView(m_s).mid(m_i).startsWith(u"QStringLiteral")) {
            // The length of the name QStringLiteral.
            m_i += 14;
            if (!expect(u"("))
                return std::nullopt;
            text = readLiteralSequence();
            if (!text || !expect(u")"))
                return std::nullopt;
        } else {
            text = readLiteralSequence();
            if (!text)
                return std::nullopt;
            // Takes the suffix _s but not a longer one that begins with it: _sv stays unread and
            // fails the check for a comma or parenthesis below.
            if (QStringView(m_s).mid(m_i).startsWith(u"_s") && !isIdentChar(at(m_i + 2)))
                m_i += 2;
        }
        skipSpaceAndComments();
        if (at(m_i) != u',' && at(m_i) != u')')
            return std::nullopt; // part of a longer expression
        return text;
    }

    // One or more adjacent string literals ("…", u"…", u8"…"), joined.
    std::optional<QString> readLiteralSequence()
    {
        // Stays nullopt until a literal is read, so "" gives an empty text while no literal at all
        // gives nullopt.
        std::optional<QString> joined;
        for (;;) {
            skipSpaceAndComments();
            const qsizetype start = m_i;
            bool wide = false;
            if (at(m_i) == u'u' && at(m_i + 1) == u'8' && at(m_i + 2) == u'"') {
                m_i += 2;
            } else if (at(m_i) == u'u' && at(m_i + 1) == u'"') {
                m_i += 1;
                wide = true;
            }
            if (at(m_i) != u'"') {
                m_i = start;
                return joined;
            }
            const std::optional<QString> piece = readQuoted(wide);
            if (!piece)
                return std::nullopt;
            joined = joined.value_or(QString()) + *piece;
        }
    }

    // A string literal's content with its escapes decoded. Narrow literals are UTF-8:
    // their byte escapes ("\xc3\xa9") join the bytes of the text around them.
    std::optional<QString> readQuoted(bool wide)
    {
        ++m_i; // opening quote
        QString text;
        // UTF-8 bytes not yet decoded. They are decoded together because the two bytes of
        // "\xc3\xa9" make one é, while neither is valid alone.
        QByteArray bytes;
        auto flushBytes = [&] {
            text += QString::fromUtf8(bytes);
            bytes.clear();
        };
        // In a u"…" literal a numeric escape is a code unit, not a byte: \xe9 is é by itself. The
        // pending bytes are flushed first, or the text before the escape would land after it.
        auto addUnit = [&](uint value) {
            if (wide || value > 0xFF) {
                flushBytes();
                text += QString::fromUcs4(reinterpret_cast<const char32_t *>(&value), 1);
            } else {
                bytes += char(value);
            }
        };
        while (m_i < m_s.size()) {
            const QChar c = m_s[m_i];
            if (c == u'"') {
                ++m_i;
                flushBytes();
                return text;
            }
            if (c == u'\n')
                return std::nullopt;
            if (c != u'\\') {
                // A character outside the BMP is two QChars; encode them together.
                const qsizetype length = c.isHighSurrogate() && at(m_i + 1).isLowSurrogate() ? 2 : 1;
                bytes += m_s.mid(m_i, length).toUtf8();
                m_i += length;
                continue;
            }
            const QChar e = at(m_i + 1);
            m_i += 2;
            switch (e.unicode()) {
            case 'n': bytes += '\n'; break;
            case 't': bytes += '\t'; break;
            case 'r': bytes += '\r'; break;
            case 'a': bytes += '\a'; break;
            case 'b': bytes += '\b'; break;
            case 'f': bytes += '\f'; break;
            case 'v': bytes += '\v'; break;
            case '\\': bytes += '\\'; break;
            case '"': bytes += '"'; break;
            case '\'': bytes += '\''; break;
            case '?': bytes += '?'; break;
            case 'x': {
                uint value = 0;
                // Takes hex digits as long as they come, as C++ does: \x41b is the one value
                // 0x41B, not A followed by b.
                while (m_i < m_s.size() && isHex(m_s[m_i]))
                    value = value * 16 + hexValue(m_s[m_i++]);
                addUnit(value);
                break;
            }
            case 'u':
            case 'U': {
                const int digits = e == u'u' ? 4 : 8;
                uint value = 0;
                for (int k = 0; k < digits && m_i < m_s.size() && isHex(m_s[m_i]); ++k)
                    value = value * 16 + hexValue(m_s[m_i++]);
                flushBytes();
                text += QString::fromUcs4(reinterpret_cast<const char32_t *>(&value), 1);
                break;
            }
            default:
                if (e >= u'0' && e <= u'7') {
                    uint value = e.unicode() - '0';
                    // Up to two more octal digits follow the first: \101 gives 1, then 8, then 65,
                    // the letter A.
                    for (int k = 0; k < 2 && at(m_i) >= u'0' && at(m_i) <= u'7'; ++k)
                        value = value * 8 + (m_s[m_i++].unicode() - '0');
                    addUnit(value);
                } else {
                    return std::nullopt; // not a valid escape
                }
            }
        }
        return std::nullopt;
    }

    static bool isHex(QChar c)
    {
        return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }
    // Expects a character that isHex accepts: B is lowered to b and gives 1 + 10 = 11.
    static uint hexValue(QChar c)
    {
        if (c.isDigit())
            return c.unicode() - '0';
        return (c.toLower().unicode() - 'a') + 10;
    }

    // A reference, not a copy: the source has to outlive the scanner, as it does within the single
    // expression in scanTextCalls.
    const QString &m_s;
    qsizetype m_i = 0;
};

} // namespace

QList<TextCall> scanTextCalls(const QString &source)
{
    return Scanner(source).run();
}

} // namespace tesk::testing
