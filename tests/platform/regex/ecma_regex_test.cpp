#include "platform/regex/ecma_regex.h"
#include "platform/containers/ordered_map.h"

#include <gtest/gtest.h>

using namespace tesk;

TEST(EcmaRegex, DollarMatchesOnlyAtTheVeryEnd)
{
    static const QRegularExpression re = EcmaRegex::compile(QStringLiteral("[^,]*,(.+)$"));
    EXPECT_TRUE(re.match(QStringLiteral("#EXTINF:-1,Name")).hasMatch());
    // PCRE's own `$` would match before the final "\n"; ECMAScript's does not.
    EXPECT_FALSE(re.match(QStringLiteral("#EXTINF:-1,Name\n")).hasMatch());
    EXPECT_FALSE(re.match(QStringLiteral("#EXTINF:-1,")).hasMatch());
}

TEST(EcmaRegex, DotExcludesLineTerminators)
{
    static const QRegularExpression re = EcmaRegex::compile(QStringLiteral("^a.b$"));
    struct Case { const char16_t *text; bool matches; };
    for (const Case &c : {Case{u"axb", true}, Case{u"a\rb", false}, Case{u"a\nb", false},
                          Case{u"a\u2028b", false}, Case{u"a\u00e9b", true}})
        EXPECT_EQ(re.match(QString::fromUtf16(c.text)).hasMatch(), c.matches) << QString::fromUtf16(c.text).toStdString();
}

TEST(EcmaRegex, ClassesAndEscapesAreLeftAlone)
{
    EXPECT_EQ(EcmaRegex::translate(QStringLiteral("[.$]\\.\\$")), QStringLiteral("[.$]\\.\\$"));
    static const QRegularExpression re = EcmaRegex::compile(QStringLiteral("^[$.]+$"));
    EXPECT_TRUE(re.match(QStringLiteral("$.$")).hasMatch());
}

TEST(EcmaRegex, WordBoundaryAndDigitsAreAscii)
{
    static const QRegularExpression re = EcmaRegex::compile(QStringLiteral("\\bhd\\b"), EcmaRegex::IgnoreCase);
    EXPECT_TRUE(re.match(QStringLiteral("Movie HD")).hasMatch());
    // An accented letter is not a word character, so it counts as a boundary.
    EXPECT_TRUE(re.match(QStringLiteral("\u00e9hd")).hasMatch());
    static const QRegularExpression digits = EcmaRegex::compile(QStringLiteral("^\\d+$"));
    EXPECT_FALSE(digits.match(QStringLiteral("\u0663")).hasMatch()); // Arabic-Indic three
}

// ECMAScript without the Unicode flag never lets a non-ASCII character match an
// ASCII letter when letter case is ignored; PCRE lets U+017F (long s) match "s"
// and U+212A (Kelvin sign) match "k".
TEST(EcmaRegex, IgnoreCaseKeepsNonAsciiCharactersOffAsciiLetters)
{
    struct Case {
        const char *pattern;
        const char16_t *text;
        bool matches;
    };
    const Case cases[] = {
        {"^s$", u"S", true},
        {"^s$", u"\u017F", false},
        {"^K$", u"k", true},
        {"^K$", u"\u212A", false},
        {"^[Ss]\\d$", u"s1", true},
        {"^[Ss]\\d$", u"\u017F1", false},
        {"^[a-z]+$", u"KS", true},
        {"^[a-z]+$", u"\u212A", false},
        {"^[A-Z]$", u"\u017F", false},
        {"^[t-z]$", u"\u017F", false},
        {"^[\\w\\-]+$", u"a-\u212A", false},
        // A negated class that names "s" still matches the long s, as in ECMAScript.
        {"^[^s]$", u"\u017F", true},
        {"^[^s]$", u"S", false},
        {"^[^\\w\\s]$", u"\u017F", true},
        // Other letters keep their case partners, accented ones included.
        {"^espa[n\u00f1]ol$", u"ESPA\u00d1OL", true},
        {"^ingl[e\u00e9]s$", u"INGL\u00c9S", true},
        {"^4k$", u"4K", true},
        {"^(?<ks>k)$", u"K", true},
        {"(?<=s)k$", u"SK", true},
        {"(?<=s)k$", u"\u017FK", false},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(std::string(c.pattern) + " on " + text.toStdString());
        const QRegularExpression re = EcmaRegex::compile(QString::fromUtf8(c.pattern), EcmaRegex::IgnoreCase);
        ASSERT_TRUE(re.isValid()) << re.errorString().toStdString();
        EXPECT_EQ(re.match(text).hasMatch(), c.matches);
    }
    // Without IgnoreCase nothing is rewritten.
    EXPECT_EQ(EcmaRegex::translate(QStringLiteral("^[a-z]s(?<k>k)")), QStringLiteral("^[a-z]s(?<k>k)"));
}

TEST(EcmaRegex, LiteralReplacementNeverExpandsReferences)
{
    static const QRegularExpression re = EcmaRegex::compile(QStringLiteral("(b)"));
    EXPECT_EQ(replaceAllLiteral(QStringLiteral("abcb"), re, QStringLiteral("\\1$1")), QStringLiteral("a\\1$1c\\1$1"));
    EXPECT_EQ(replaceAllLiteral(QStringLiteral("xyz"), re, QStringLiteral("-")), QStringLiteral("xyz"));
}

TEST(CompareCodeUnits, OrdersByUtf16CodeUnits)
{
    EXPECT_LT(compareCodeUnits(QStringLiteral("B"), QStringLiteral("a")), 0);
    EXPECT_LT(compareCodeUnits(QStringLiteral("z"), QStringLiteral("\u00e1")), 0);
    // A supplementary character (surrogates D83D...) sorts before U+FFFD by code units.
    EXPECT_LT(compareCodeUnits(QStringLiteral("\U0001F600"), QStringLiteral("\uFFFD")), 0);
}

TEST(OrderedMap, KeepsFirstInsertionOrder)
{
    OrderedMap<QString, int> map;
    map[QStringLiteral("b")] = 1;
    map[QStringLiteral("a")] = 2;
    map[QStringLiteral("b")] = 3; // updating keeps the place
    map.insert(QStringLiteral("c"), 4);
    ASSERT_EQ(map.size(), 3);
    EXPECT_EQ(map.keys(), (std::vector<QString>{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(map.value(QStringLiteral("b")), 3);
    EXPECT_TRUE(map.remove(QStringLiteral("a")));
    EXPECT_EQ(map.keys(), (std::vector<QString>{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(*map.find(QStringLiteral("c")), 4);
    EXPECT_EQ(map.find(QStringLiteral("a")), nullptr);
}
