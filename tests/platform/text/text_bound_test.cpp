/*
 * Checks that cutting a text to a number of UTF-16 units gives the same result from a QString and
 * from its UTF-8 bytes, and leaves no half character at the end.
 */
#include "platform/text/text_bound.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

TEST(TextBound, CutsNeverSplitASurrogatePair)
{
    const QString clef = QStringLiteral("\U0001D11E");
    struct Case {
        QString text;
        qsizetype maxUnits;
        QString expected;
    };
    // The clef takes two units, so "ab" plus the clef cut at 3 gives the 2 units of "ab"; at 4 the
    // whole pair fits.
    const Case cases[] = {
        {QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {QStringLiteral("abcd"), 3, QStringLiteral("abc")},
        {QStringLiteral("ab") + clef, 3, QStringLiteral("ab")},
        {QStringLiteral("ab") + clef, 4, QStringLiteral("ab") + clef},
        {QStringLiteral("añ€") + clef + QStringLiteral("z"), 5, QStringLiteral("añ€") + clef},
        {QStringLiteral("añ€") + clef + QStringLiteral("z"), 4, QStringLiteral("añ€")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(c.maxUnits));
        EXPECT_EQ(text_bound::firstUnits(c.text, c.maxUnits), c.expected);
        const QByteArray utf8 = c.text.toUtf8();
        EXPECT_EQ(QString::fromUtf8(text_bound::firstUnitsOfUtf8(utf8, c.maxUnits)), c.expected) << "from UTF-8";
    }
}

} // namespace
} // namespace tesk
