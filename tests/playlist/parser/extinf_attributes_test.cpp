/*
 * Checks the attribute search on #EXTINF lines against a second implementation of the same rule.
 * byPattern is that reference, with one regular expression per name, while findExtinfAttributes
 * takes several names in one call and fills in their values. A hand-written table pins down the
 * rule and ties both to it; two random tests then compare them on UTF-16 text and on UTF-8 bytes.
 */
#include "playlist/parser/extinf_attributes.h"

#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>

namespace tesk {
namespace {

// The rule the scan implements, as a pattern: first `name="..."` anywhere.
QString byPattern(const QString &line, const QString &name)
{
    // Each pattern is compiled once and kept, since a random test calls this 80,000 times.
    static QHash<QString, QRegularExpression> patterns;
    auto found = patterns.find(name);
    if (found == patterns.end())
        found = patterns.insert(
            name, QRegularExpression(QRegularExpression::escape(name) + QStringLiteral(R"re(="([^"]*)")re")));
    // Without a match captured(1) is empty, so a missing, an empty and a blank value all come back
    // as the empty string.
    return found->match(line).captured(1).trimmed();
}

struct AttributeCase {
    QString line;
    QString groupTitle;
    QString tvgName;
};

TEST(ExtinfAttributesTest, TakesTheFirstQuotedValueAnywhereInTheLine)
{
    // A name needs no boundary before it, so x-group-title="Outer" gives Outer. Names are also
    // found inside values: in tvg-name="group-title="inner" x" the second quote ends tvg-name at
    // group-title= and at the same time opens the value inner. A backslash does not escape a
    // quote, and a space before the equals sign or another letter case is no match.
    const std::vector<AttributeCase> cases = {
        {R"(#EXTINF:-1 tvg-id="a" tvg-name="CNN" group-title="News",CNN)", "News", "CNN"},
        {R"(#EXTINF:-1 group-title="News" tvg-chno="4" tvg-name="  CNN  ",x)", "News", "CNN"},
        {R"(#EXTINF:-1 tvg-name="" group-title="  ",x)", "", ""},
        {R"(#EXTINF:-1,no attributes)", "", ""},
        {R"(#EXTINF:-1 x-group-title="Outer" group-title="Inner",t)", "Outer", ""},
        {R"(#EXTINF:-1 group-title="A" group-title="B",t)", "A", ""},
        {R"(#EXTINF:-1 group-title = "spaced" group-title="B",t)", "B", ""},
        {R"(#EXTINF:-1 Group-Title="case" group-title="B",t)", "B", ""},
        {R"(#EXTINF:-1 tvg-name="group-title="inner" x",t)", "inner", "group-title="},
        {R"(#EXTINF:-1 tvg-name="unclosed,t)", "", ""},
        {R"(#EXTINF:-1 group-title="a=\"b",t)", "a=\\", ""},
        {R"(#EXTINF:-1 tvg-logo="http://x/?a=b&c="d" group-title="G",t)", "G", ""},
        {R"(tvg-name="at the start")", "", "at the start"},
    };
    for (const AttributeCase &c : cases) {
        std::array<ExtinfAttribute, 2> attributes{{{u"group-title"}, {u"tvg-name"}}};
        findExtinfAttributes(c.line, attributes);
        EXPECT_EQ(attributes[0].value.toString(), c.groupTitle) << c.line.toStdString();
        EXPECT_EQ(attributes[1].value.toString(), c.tvgName) << c.line.toStdString();
        // The reference is held to the same table, so the random tests do not rest on an unchecked
        // pattern.
        EXPECT_EQ(attributes[0].value.toString(), byPattern(c.line, QStringLiteral("group-title")));
        EXPECT_EQ(attributes[1].value.toString(), byPattern(c.line, QStringLiteral("tvg-name")));
    }
}

// Lines put together from the pieces that trip attribute scans: names inside
// values, missing quotes, "=" without a quote, nested names.
TEST(ExtinfAttributesTest, AgreesWithThePatternOnRandomLines)
{
    // Pieces can also join into a name: "group-", "title", "=" and a quote in a row open a
    // group-title value.
    const QString pieces[] = {
        QStringLiteral("group-title=\""), QStringLiteral("tvg-name=\""), QStringLiteral("tvg-id=\""),
        QStringLiteral("tvg-logo=\""),    QStringLiteral("\""),          QStringLiteral("="),
        QStringLiteral(" "),              QStringLiteral(","),           QStringLiteral("x"),
        QStringLiteral("title"),          QStringLiteral("-"),           QStringLiteral("é"),
        QStringLiteral("tvg-name"),       QStringLiteral("group-"),      QStringLiteral("\t"),
    };
    const QString names[] = {QStringLiteral("group-title"), QStringLiteral("tvg-name"), QStringLiteral("tvg-id"),
                             QStringLiteral("tvg-logo")};
    // The fixed seed gives the same lines on every run, so a failure can be repeated.
    std::mt19937 random(42);
    for (int round = 0; round < 20000; ++round) {
        QString line = QStringLiteral("#EXTINF:-1");
        const int count = int(random() % 16);
        for (int i = 0; i < count; ++i)
            line += pieces[random() % std::size(pieces)];
        std::array<ExtinfAttribute, 4> attributes{{{names[0]}, {names[1]}, {names[2]}, {names[3]}}};
        findExtinfAttributes(line, attributes);
        for (size_t i = 0; i < attributes.size(); ++i)
            ASSERT_EQ(attributes[i].value.toString(), byPattern(line, names[i])) << line.toStdString();
    }
}

// The scans read a line as its UTF-8 bytes: the bytes' search finds the same values,
// white space beyond ASCII trimmed as in the text.
TEST(ExtinfAttributesTest, TheBytesOfALineGiveTheSameValues)
{
    // U+3000 takes three bytes and U+00A0 two, and QString::trimmed drops both, so the byte search
    // has to recognise them at either end of a value.
    const QString pieces[] = {
        QStringLiteral("group-title=\""), QStringLiteral("tvg-name=\""), QStringLiteral("tvg-id=\""),
        QStringLiteral("tvg-logo=\""),    QStringLiteral("\""),          QStringLiteral("="),
        QStringLiteral(" "),              QStringLiteral(","),           QStringLiteral("x"),
        QStringLiteral("ñandú"),          QStringLiteral("\u3000"),      QStringLiteral("\u00A0"),
        QStringLiteral("😀"),             QStringLiteral("group-"),      QStringLiteral("\t"),
        QStringLiteral("a-much-longer-run-of-text-past-sixteen-bytes"),
    };
    const QString names[] = {QStringLiteral("group-title"), QStringLiteral("tvg-name"), QStringLiteral("tvg-id"),
                             QStringLiteral("tvg-logo")};
    // Kept in the order of names, so that index i means the same attribute to the search and to
    // the reference.
    const QByteArray utf8Names[] = {names[0].toUtf8(), names[1].toUtf8(), names[2].toUtf8(), names[3].toUtf8()};
    std::mt19937 random(43);
    for (int round = 0; round < 20000; ++round) {
        QString line = QStringLiteral("#EXTINF:-1");
        const int count = int(random() % 16);
        for (int i = 0; i < count; ++i)
            line += pieces[random() % std::size(pieces)];
        const QByteArray bytes = line.toUtf8();
        std::array<Utf8ExtinfAttribute, 4> attributes{
            {{utf8Names[0]}, {utf8Names[1]}, {utf8Names[2]}, {utf8Names[3]}}};
        findExtinfAttributes(QByteArrayView(bytes), attributes);
        // A quote byte cannot occur inside a multi-byte UTF-8 character, so a value that ends at a
        // quote holds whole characters and converts back cleanly.
        for (size_t i = 0; i < attributes.size(); ++i)
            ASSERT_EQ(QString::fromUtf8(attributes[i].value), byPattern(line, names[i])) << line.toStdString();
    }
}

} // namespace
} // namespace tesk
