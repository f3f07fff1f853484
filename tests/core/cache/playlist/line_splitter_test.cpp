/*
 * Checks a line splitter fed with a whole text or with pieces, and vectorised searches over UTF-16
 * units. One helper hands over the full text; the other appends pieces, drains the lines ready
 * after each, then calls finish and drains again, and both must give the same list. The searches
 * are compared with a plain loop on random texts of varying length and start.
 */
#include "core/cache/playlist/char16_search.h"
#include "core/cache/playlist/line_splitter.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <random>

namespace tesk {
namespace {

QStringList linesOfWhole(const QString &text)
{
    LineSplitter splitter(text);
    QStringList lines;
    QStringView line;
    while (splitter.next(line))
        lines.append(line.toString());
    return lines;
}

// Feeds the text in pieces that end at `cuts`, as a file read block by block.
QStringList linesOfPieces(const QString &text, const std::vector<qsizetype> &cuts)
{
    LineSplitter splitter;
    QStringList lines;
    QStringView line;
    qsizetype start = 0;
    for (qsizetype cut : cuts) {
        // The cuts are absolute positions in ascending order, so a piece is as long as the
        // distance from the previous cut. A cut at 0 or at the end gives an empty piece, which
        // must change nothing.
        splitter.append(QStringView(text).sliced(start, cut - start));
        start = cut;
        while (splitter.next(line))
            lines.append(line.toString());
    }
    splitter.append(QStringView(text).sliced(start));
    // Without the finish, a last line with no terminator, or one ending in a lone "\r", would stay
    // pending.
    splitter.finish();
    while (splitter.next(line))
        lines.append(line.toString());
    return lines;
}

struct SplitCase {
    QString text;
    QStringList lines;
};

TEST(LineSplitterTest, SplitsAtEveryTerminatorWholeOrInPieces)
{
    // At 36 units it spans more than four eight-unit steps before its terminator.
    const QString longLine = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
    // A terminator closes a line and does not open another, so "a\n" is one line. "\r\n" counts
    // once but "\n\r" twice: "a\r\r\nb" is "a", an empty line and "b".
    const std::vector<SplitCase> cases = {
        {QString(), {}},
        {QStringLiteral("a"), {"a"}},
        {QStringLiteral("a\n"), {"a"}},
        {QStringLiteral("\n"), {""}},
        {QStringLiteral("\r\n"), {""}},
        {QStringLiteral("a\r\nb"), {"a", "b"}},
        {QStringLiteral("a\rb\r"), {"a", "b"}},
        {QStringLiteral("a\n\nb\n"), {"a", "", "b"}},
        {QStringLiteral("a\r\r\nb"), {"a", "", "b"}},
        {QStringLiteral("a\n\r"), {"a", ""}},
        {QStringLiteral("a\r\n\r\n\rb"), {"a", "", "", "b"}},
        {longLine + "\r\n" + longLine + "\r" + longLine + "\n" + longLine, {longLine, longLine, longLine, longLine}},
    };
    for (const SplitCase &c : cases) {
        EXPECT_EQ(linesOfWhole(c.text), c.lines) << c.text.toStdString();
        // Two pieces cut at every position, "\r|\n" included.
        for (qsizetype cut = 0; cut <= c.text.size(); ++cut)
            EXPECT_EQ(linesOfPieces(c.text, {cut}), c.lines) << c.text.toStdString() << " cut " << cut;
        // Pieces of one unit each.
        std::vector<qsizetype> everyUnit;
        for (qsizetype cut = 1; cut < c.text.size(); ++cut)
            everyUnit.push_back(cut);
        EXPECT_EQ(linesOfPieces(c.text, everyUnit), c.lines) << c.text.toStdString();
    }
}

TEST(LineSplitterTest, AsksForMoreTextBeforeTheFinish)
{
    LineSplitter splitter;
    QStringView line;
    splitter.append(u"abc\r");
    EXPECT_FALSE(splitter.next(line)); // the "\r" may be half of "\r\n"
    splitter.append(u"\ndef");
    ASSERT_TRUE(splitter.next(line));
    EXPECT_EQ(line, u"abc");
    EXPECT_FALSE(splitter.next(line)); // "def" may go on
    splitter.finish();
    ASSERT_TRUE(splitter.next(line));
    EXPECT_EQ(line, u"def");
    EXPECT_FALSE(splitter.next(line));
}

// The vectorised searches against plain loops, with hits on every offset of an
// eight-unit step and near the end.
TEST(Char16SearchTest, FindsWhatAPlainLoopFinds)
{
    // A fixed seed makes a failing round come back on the next run.
    std::mt19937 random(7);
    // The unit 0x0A0D is made of the byte values of both line breaks, so a search comparing bytes
    // instead of whole units would report it by mistake.
    const char16_t alphabet[] = {u'a', u'=', u'"', u'\n', u'\r', u'é', u'\xFFFF', u'\x0A0D'};
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 39, so texts shorter than one step and texts with a leftover tail
        // both occur.
        std::u16string text(size_t(random() % 40), u'a');
        for (char16_t &unit : text)
            if (random() % 6 == 0)
                unit = alphabet[random() % std::size(alphabet)];
        const auto size = qsizetype(text.size());
        // The empty text is set apart because a remainder by zero is undefined.
        const qsizetype from = size == 0 ? 0 : qsizetype(random() % size);
        auto plain = [&](auto hit) {
            for (qsizetype i = from; i < size; ++i)
                if (hit(i))
                    return i;
            return qsizetype(-1);
        };
        const char16_t *data = text.data();
        EXPECT_EQ(char16_search::findLineBreak(data, from, size),
                  plain([&](qsizetype i) { return text[i] == u'\n' || text[i] == u'\r'; }));
        EXPECT_EQ(char16_search::findUnit(data, from, size, u'"'), plain([&](qsizetype i) { return text[i] == u'"'; }));
        // A "=" in the last unit has no partner, so it must not be reported.
        EXPECT_EQ(char16_search::findPair(data, from, size, u'=', u'"'),
                  plain([&](qsizetype i) { return i + 1 < size && text[i] == u'=' && text[i + 1] == u'"'; }));
    }
}

} // namespace
} // namespace tesk
