#include "playlist/parser/char16_search.h"
#include "playlist/parser/line_splitter.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <random>
#include <vector>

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
        splitter.append(QStringView(text).sliced(start, cut - start));
        start = cut;
        while (splitter.next(line))
            lines.append(line.toString());
    }
    splitter.append(QStringView(text).sliced(start));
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
    const QString longLine = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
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

// Up to 69 units of 'a', about one in `oneIn` of them replaced by a unit of `alphabet`.
std::u16string randomText(std::mt19937 &random, const std::u16string &alphabet, unsigned oneIn)
{
    std::u16string text(size_t(random() % 70), u'a');
    for (char16_t &unit : text)
        if (random() % oneIn == 0)
            unit = alphabet[random() % alphabet.size()];
    return text;
}

// The vectorised searches against plain loops, with hits on every offset of an
// eight-unit step and near the end.
// The eight-unit steps, the sixteen-unit steps (on processors with AVX2) and the
// choice made at run time all find what a plain loop finds, from every start and
// wherever hits fall against the steps.
TEST(Char16SearchTest, FindsWhatAPlainLoopFinds)
{
    using Search = qsizetype (*)(const char16_t *, qsizetype, qsizetype);
    struct Way {
        const char *name;
        Search lineBreak;
        Search quote;
        Search pair;
    };
    std::vector<Way> ways{
        {"chosen", char16_search::findLineBreak,
         [](const char16_t *t, qsizetype f, qsizetype s) { return char16_search::findUnit(t, f, s, u'"'); },
         [](const char16_t *t, qsizetype f, qsizetype s) { return char16_search::findPair(t, f, s, u'=', u'"'); }},
        {"sse2", char16_search::sse2::findLineBreak,
         [](const char16_t *t, qsizetype f, qsizetype s) { return char16_search::sse2::findUnit(t, f, s, u'"'); },
         [](const char16_t *t, qsizetype f, qsizetype s) {
             return char16_search::sse2::findPair(t, f, s, u'=', u'"');
         }},
    };
#if defined(TESK_CHAR16_SEARCH_AVX2)
    if (char16_search::avx2::available())
        ways.push_back(
            {"avx2", char16_search::avx2::findLineBreak,
             [](const char16_t *t, qsizetype f, qsizetype s) { return char16_search::avx2::findUnit(t, f, s, u'"'); },
             [](const char16_t *t, qsizetype f, qsizetype s) {
                 return char16_search::avx2::findPair(t, f, s, u'=', u'"');
             }});
#endif

    std::mt19937 random(7);
    const std::u16string alphabet = u"a=\"\n\ré\xFFFF\x0A0D\x3D22";
    for (int round = 0; round < 1500; ++round) {
        // Sparse hits, so that long stretches without any are covered too.
        const std::u16string text = randomText(random, alphabet, 10);
        const auto size = qsizetype(text.size());
        const char16_t *data = text.data();
        for (qsizetype from = 0; from <= size; ++from) {
            auto plain = [&](auto hit) {
                for (qsizetype i = from; i < size; ++i)
                    if (hit(i))
                        return i;
                return qsizetype(-1);
            };
            const qsizetype lineBreak = plain([&](qsizetype i) { return text[i] == u'\n' || text[i] == u'\r'; });
            const qsizetype quote = plain([&](qsizetype i) { return text[i] == u'"'; });
            const qsizetype pair =
                plain([&](qsizetype i) { return i + 1 < size && text[i] == u'=' && text[i + 1] == u'"'; });
            for (const Way &way : ways) {
                ASSERT_EQ(way.lineBreak(data, from, size), lineBreak) << way.name << " round " << round;
                ASSERT_EQ(way.quote(data, from, size), quote) << way.name << " round " << round;
                ASSERT_EQ(way.pair(data, from, size), pair) << way.name << " round " << round;
            }
        }
    }
}

// The UTF-8 length counted over UTF-16 units is the size of what QString::toUtf8
// writes for them, lone surrogate halves included (a '?' each), wherever the units fall
// against the eight-unit steps and from every start that does not cut a pair.
TEST(Char16SearchTest, Utf8LengthIsTheSizeOfTheTextsUtf8Form)
{
    std::mt19937 random(11);
    const std::u16string alphabet = u"a\x7F\x80\x7FF\x800é\xFFFF\xD83D\xDCFA\xD800\xDBFF\xDC00\xDFFF";
    for (int round = 0; round < 1500; ++round) {
        const std::u16string text = randomText(random, alphabet, 4);
        const auto size = qsizetype(text.size());
        for (qsizetype from = 0; from <= size; ++from) {
            const bool cutsAPair = from > 0 && from < size && QChar::isHighSurrogate(text[size_t(from - 1)])
                                   && QChar::isLowSurrogate(text[size_t(from)]);
            if (cutsAPair)
                continue;
            const QStringView rest = QStringView(text).sliced(from);
            ASSERT_EQ(char16_search::sse2::utf8Length(rest.utf16(), rest.size()), rest.toUtf8().size())
                << "round " << round << " from " << from;
        }
    }
}

} // namespace
} // namespace tesk
