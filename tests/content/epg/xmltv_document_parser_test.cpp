/*
 * Feeds small guide texts to parseXmltvDocument and checks which channels and programmes come
 * back, in what order, and which outcome broken, oversized or gzip-labelled input gets. Helpers
 * build one programme element, run the parser with a fixed time window and read a channel's titles
 * back out of the library, so the cases differ mainly in their bytes. The times in the inputs are
 * written against that window, so moving it means rewriting them. The last case drives Utf8Repair
 * directly, with one instance carrying an unfinished sequence from chunk to chunk.
 */
#include "content/epg/xmltv_document_parser.h"

#include "content/xml/utf8_repair.h"
#include "support/gzip_codec.h"
#include "support/nested_guide.h"
#include "support/peak_memory.h"
#include "support/qt_printing.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tesk;

namespace {

// The window around 2026-01-01 12:00 UTC, 48 hours ahead.
const qint64 kNow = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
// The bounds come out as 2026-01-01 06:00 and 2026-01-03 12:00 UTC; the edge cases below sit on
// these instants or one second outside them.
const EpgWindow kWindow{kNow - 6 * 3'600'000, kNow + 48 * 3'600'000};

// The gzip flag is the sender's label, not a promise about the bytes: one test sets it on plain
// XML. The default bound is 64 MiB, above what the inputs here inflate to, so TooLarge is reached
// where a test lowers it.
XmltvParseResult parse(const QByteArray &xml, bool gzip = false, qint64 maxBytes = 64 << 20)
{
    return parseXmltvDocument(XmltvParseInput{xml, gzip, kWindow, maxBytes});
}

// The arguments are pasted in unescaped, so the inner text can carry child elements, CDATA or
// broken bytes.
QByteArray programme(const char *channel, const char *start, const char *stop, const char *inner)
{
    // Starting from a QByteArray turns the whole chain into byte-array concatenation; two plain
    // char pointers cannot be added.
    return QByteArray("<programme channel=\"") + channel + "\" start=\"" + start + "\" stop=\"" + stop + "\">" + inner
        + "</programme>";
}

QStringList titles(const EpgLibrary &library, const char *channel)
{
    QStringList out;
    // A channel without an entry gives a null pointer here and so an empty list, the same as an
    // entry without programmes would; a test that must tell the two apart asks contains().
    if (const EpgProgramList *list = library.programs().find(QString::fromUtf8(channel))) {
        for (const EpgProgram &p : *list)
            out << p.title;
    }
    return out;
}

TEST(XmltvDocumentParser, ChannelsAnywhereWithFieldsFromDirectChildren)
{
    // Each channel carries one rule. The padded id is kept untrimmed, while a blank or absent id
    // drops its channel. The blank display-name and the icon without a src are passed over for the
    // next one, and text inside a nested element joins the name.
    const QByteArray xml = R"(<?xml version="1.0"?>
<tv>
  <channel id=" spaced.id "><display-name>  </display-name><display-name>Uno <b>HD</b></display-name><icon/><icon src="u.png"/></channel>
  <group><channel id="nested"><wrap><display-name>Not a child</display-name></wrap></channel></group>
  <channel id="   "><display-name>Blank id</display-name></channel>
  <channel><display-name>No id</display-name></channel>
  <channel id="dup"><display-name>First</display-name><icon src="1.png"/></channel>
  <channel id="last"/>
  <channel id="dup"><display-name>Second</display-name></channel>
</tv>)";
    const XmltvParseResult result = parse(xml);
    ASSERT_EQ(result.outcome, XmltvParseResult::Outcome::Ok);
    const EpgChannelMap &channels = result.library.channels();
    // Seven channel elements give four keys: two have no usable id and two share "dup".
    EXPECT_EQ(channels.keys(), (std::vector<QString>{QStringLiteral(" spaced.id "), QStringLiteral("nested"),
                                                     QStringLiteral("dup"), QStringLiteral("last")}));
    EXPECT_EQ(*channels.find(QStringLiteral(" spaced.id ")),
              (EpgChannel{QStringLiteral(" spaced.id "), QStringLiteral("Uno HD"), QStringLiteral("u.png")}));
    // The channel is found although it sits inside a group, but its display-name sits under
    // another element, and a field is taken from direct children, so the name stays unset.
    EXPECT_EQ(channels.find(QStringLiteral("nested"))->name, std::nullopt);
    // A later channel of the same id replaces the value and keeps the first place.
    EXPECT_EQ(*channels.find(QStringLiteral("dup")),
              (EpgChannel{QStringLiteral("dup"), QStringLiteral("Second"), std::nullopt}));
}

TEST(XmltvDocumentParser, ProgrammesInsideTheWindowWithTheirFirstNonBlankFields)
{
    // The wrapper element shows that a programme need not be a direct child of the root.
    QByteArray xml = "<tv><schedule>";
    // The blank title gives way to the second, whose text runs across the nested element with its
    // references decoded. CDATA keeps its markup as literal text, and the first of the two
    // categories wins.
    xml += programme("a", "20260101130000 +0000", "20260101140000 +0000",
                     "<title> </title><title lang=\"en\">Second &amp; <i>nested</i> &#233;</title>"
                     "<desc><![CDATA[<b>raw</b> & text]]></desc><category>Sport</category><category>News</category>");
    xml += "</schedule>";
    // Starts before the programme written above it, so it has to be sorted ahead. The next one
    // starts at the same instant and must stay behind it, which needs a sort that keeps document
    // order on ties.
    xml += programme("a", "20260101120000 +0000", "20260101130000 +0000", "<title>Earlier</title>");
    xml += programme("a", "20260101120000", "20260101123000", "<title>Tie</title>");
    // 12:00 at +0100 is 11:00 UTC, so this one moves ahead of "Earlier". The times written without
    // an offset count as UTC.
    xml += programme("a", "20260101120000 +0100", "20260101130000 +0100", "<title>Written in +0100</title>");
    xml += programme("a", "20260101150000", "20260101160000", "<title>   </title>");          // blank title
    xml += programme("", "20260101150000", "20260101160000", "<title>No channel</title>");
    xml += programme("a", "2026-01-01", "20260101160000", "<title>Bad start</title>");
    // The stop at 05:59:59 is one second short of the window's start, while the next row stops
    // exactly on it and is kept.
    xml += programme("a", "20260101050000", "20260101055959", "<title>Ended before the window</title>");
    xml += programme("a", "20260101050000", "20260101060000 +0000", "<title>Ends at its start</title>");
    // The window's end is inclusive as well: a start at 12:00:00 is kept, one at 12:00:01 is
    // dropped.
    xml += programme("a", "20260103120000", "20260103130000", "<title>Starts at its end</title>");
    xml += programme("a", "20260103120001", "20260103130000", "<title>Starts after it</title>");
    xml += programme("b", "20260101130000", "20260101140000", "<sub><title>Grandchild only</title></sub>");
    // Written out by hand because the helper puts a channel attribute into whatever it builds.
    xml += "<programme start=\"20260101130000\" stop=\"20260101140000\"><title>No channel attribute</title></programme>";
    xml += "</tv>";
    const XmltvParseResult result = parse(xml);
    ASSERT_EQ(result.outcome, XmltvParseResult::Outcome::Ok) << result.error.toStdString();
    // Six programmes remain, by start: 05:00, 11:00, 12:00 twice, 13:00, and 12:00 two days later.
    EXPECT_EQ(titles(result.library, "a"),
              (QStringList{QStringLiteral("Ends at its start"), QStringLiteral("Written in +0100"),
                           QStringLiteral("Earlier"), QStringLiteral("Tie"), QStringLiteral("Second & nested é"),
                           QStringLiteral("Starts at its end")}));
    // The one programme of this channel had no title of its own, and dropping it must not leave an
    // empty list behind.
    EXPECT_FALSE(result.library.programs().contains(QStringLiteral("b")));
    // Index 4 is the 13:00 programme, written first but fifth once sorted; a new row with an
    // earlier start shifts it.
    const EpgProgram &first = result.library.programs().find(QStringLiteral("a"))->at(4);
    EXPECT_EQ(first.desc, QStringLiteral("<b>raw</b> & text"));
    EXPECT_EQ(first.cat, QStringLiteral("Sport"));
    EXPECT_EQ(first.icon, std::nullopt);
    EXPECT_EQ(first.start, kNow + 3'600'000);
}

TEST(XmltvDocumentParser, Utf8TextHasItsBadBytesReplaced)
{
    // A declared UTF-8 encoding and no declaration at all must lead to the same repair.
    for (const QByteArray &declaration : {QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), QByteArray()}) {
        // C3 A9 is a whole sequence and stays é. FF cannot begin one, and C3 lacks its
        // continuation byte, so each becomes one U+FFFD while the bracket after C3 survives.
        const QByteArray xml = declaration + "<tv>"
            + programme("a", "20260101130000", "20260101140000", "<title>Caf\xC3\xA9 \xFF\xC3(</title>") + "</tv>";
        const XmltvParseResult result = parse(xml);
        ASSERT_EQ(result.outcome, XmltvParseResult::Outcome::Ok) << result.error.toStdString();
        EXPECT_EQ(titles(result.library, "a"), QStringList{QStringLiteral("Café \uFFFD\uFFFD(")});
    }
}

// Each programme opened inside the title of the one before, 400 deep, around 4 MiB of
// text gzip-compressed into a few kilobytes: everything inside the outermost title is
// its text, so the guide is the flat guide of the same text, in the same memory.
// An id is held once, however long: the channel, its place in the channel map, its
// programmes and their list's key all share one text, whichever comes first.
TEST(XmltvDocumentParser, AnIdIsOneTextForItsChannelAndItsProgrammes)
{
    const QByteArray longId = "c." + QByteArray(2000, 'x');
    QByteArray xml = "<tv><channel id=\"" + longId + "\"><display-name>First</display-name></channel>";
    xml += programme(longId.constData(), "20260101130000", "20260101140000", "<title>A</title>");
    xml += programme(longId.constData(), "20260101140000", "20260101150000", "<title>B</title>");
    // Here the programme precedes its channel element, the reverse of the long id, so both orders
    // of arrival are covered.
    xml += programme("later", "20260101130000", "20260101140000", "<title>C</title>");
    xml += "<channel id=\"later\"><display-name>Listed after</display-name></channel></tv>";
    const XmltvParseResult result = parse(xml);
    ASSERT_EQ(result.outcome, XmltvParseResult::Outcome::Ok) << result.error.toStdString();
    for (const QString &id : {QString::fromLatin1(longId), QStringLiteral("later")}) {
        SCOPED_TRACE(id.left(8).toStdString());
        // Searching the entries instead of calling find() gives access to the stored key itself,
        // whose buffer is compared below.
        const auto channel = std::find_if(result.library.channels().begin(), result.library.channels().end(),
                                          [&id](const auto &entry) { return entry.first == id; });
        const auto list = std::find_if(result.library.programs().begin(), result.library.programs().end(),
                                       [&id](const auto &entry) { return entry.first == id; });
        ASSERT_NE(channel, result.library.channels().end());
        ASSERT_NE(list, result.library.programs().end());
        // Equal constData() addresses mean one shared buffer. Comparing the strings would pass for
        // separate copies too.
        const QChar *text = list->first.constData();
        EXPECT_EQ(channel->first.constData(), text);
        EXPECT_EQ(channel->second.id.constData(), text);
        for (const EpgProgram &program : list->second)
            EXPECT_EQ(program.ch.constData(), text);
    }
}

TEST(XmltvDocumentParser, AProgrammeInsideATitleIsTextOfThatTitle)
{
    const QByteArray open = R"(<programme channel="a" start="20260101130000" stop="20260101140000">)";
    const QByteArray text(4 << 20, 'x');
    // Both guides are built and compressed before the first measurement, so that work counts
    // towards neither peak.
    const QByteArray nested = tesk::testing::gzipCompress(tesk::testing::nestedGuide(open, 400, text));
    const QByteArray flat = tesk::testing::gzipCompress(tesk::testing::nestedGuide(open, 1, text));

    tesk::testing::resetPeakMemory();
    double before = tesk::testing::residentMemoryMb();
    const XmltvParseResult flatResult = parse(flat, true);
    const double flatPeak = tesk::testing::peakMemoryMb() - before;
    // With the peak reset and the baseline taken anew, what the flat result still holds is part of
    // the baseline and not of the nested growth.
    tesk::testing::resetPeakMemory();
    before = tesk::testing::residentMemoryMb();
    const XmltvParseResult nestedResult = parse(nested, true);
    const double nestedPeak = tesk::testing::peakMemoryMb() - before;

    ASSERT_EQ(flatResult.outcome, XmltvParseResult::Outcome::Ok) << flatResult.error.toStdString();
    ASSERT_EQ(nestedResult.outcome, XmltvParseResult::Outcome::Ok) << nestedResult.error.toStdString();
    EXPECT_EQ(nestedResult.library, flatResult.library);
    const QStringList found = titles(nestedResult.library, "a");
    ASSERT_EQ(found.size(), 1);
    // One field keeps a start of its text, never all of it.
    EXPECT_LT(found[0].size(), text.size());
    // Whatever length is kept, it is the letter x throughout: no markup of the inner programmes
    // may show up in it.
    EXPECT_EQ(found[0], QString(found[0].size(), QLatin1Char('x')));
    // The 32 MB allow for measuring noise. A copy of the 4 MiB text at each of the 400 levels
    // would add about 1,600 MB and fail clearly.
    EXPECT_LE(nestedPeak, flatPeak + 32) << "flat " << flatPeak << " MB";
}

TEST(XmltvDocumentParser, MalformedDocumentsFail)
{
    const QByteArray good = "<tv>" + programme("a", "20260101130000", "20260101140000", "<title>T</title>") + "</tv>";
    // In turn: a second root element, a programme closed by the wrong tag, a text cut off inside
    // the closing root tag, no markup at all, and an entity nobody declared.
    for (const QByteArray &bad : {good + "<junk/>", QByteArray("<tv><programme></tv>"), good.left(good.size() - 3),
                                  QByteArray("not xml at all"), QByteArray("<tv>&undefined;</tv>")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(parse(bad).outcome, XmltvParseResult::Outcome::Malformed);
    }
    // The undamaged text parses, so the first and third failures come from what was added or cut.
    EXPECT_EQ(parse(good).outcome, XmltvParseResult::Outcome::Ok);
}

// Each open element costs the reader far more than its tag's bytes: a few kilobytes of
// gzip nesting elements millions deep would take gigabytes.
TEST(XmltvDocumentParser, ElementsNestedFarDeeperThanAnyGuideFailIt)
{
    const QByteArray inner = programme("a", "20260101130000", "20260101140000", "<title>Deep</title>");
    // The extra levels lie between the root and the programme: with 500 of them the title is the
    // 503rd open element.
    const auto nested = [&inner](int levels) {
        return "<tv>" + QByteArray("<a>").repeated(levels) + inner + QByteArray("</a>").repeated(levels) + "</tv>";
    };
    EXPECT_EQ(titles(parse(nested(500)).library, "a"), QStringList{QStringLiteral("Deep")});
    // 100,000 levels make about 700 KB of tags, far below the 64 MiB bound, so it is the depth
    // that fails this guide and not its size.
    const XmltvParseResult deep = parse(tesk::testing::gzipCompress(nested(100'000)), true);
    EXPECT_EQ(deep.outcome, XmltvParseResult::Outcome::Malformed);
    EXPECT_TRUE(deep.library.programs().isEmpty());
}

TEST(XmltvDocumentParser, GzipIsInflatedOnTheWayAndACorruptStreamIsReadAsItCame)
{
    const QByteArray xml = "<tv>" + programme("a", "20260101130000", "20260101140000", "<title>Zipped</title>") + "</tv>";
    const QByteArray zipped = tesk::testing::gzipCompress(xml);

    EXPECT_EQ(titles(parse(zipped, true).library, "a"), QStringList{QStringLiteral("Zipped")});
    // Labelled gzip but plain: read as it came.
    EXPECT_EQ(titles(parse(xml, true).library, "a"), QStringList{QStringLiteral("Zipped")});
    // Corrupt after the header: the raw bytes are not XML.
    QByteArray corrupt = zipped;
    // The XOR flips four bits, so the byte is sure to change whatever it was.
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x55);
    EXPECT_EQ(parse(corrupt, true).outcome, XmltvParseResult::Outcome::Malformed);
    // A bomb: more than the bound once inflated.
    const QByteArray bomb = tesk::testing::gzipCompress(QByteArray(8 << 20, ' '));
    // The bound applies to the inflated 8 MiB, as the compressed input is far smaller than 1 MiB.
    // The outcome is TooLarge, distinct from Malformed.
    EXPECT_EQ(parse(bomb, true, 1 << 20).outcome, XmltvParseResult::Outcome::TooLarge);
}

TEST(Utf8Repair, JoinsSequencesSplitBetweenChunksAndReplacesBrokenOnes)
{
    // The literal is split because a hex escape swallows each hex digit after it: without the
    // break, the letter b would become part of the escape before it.
    const QByteArray text = "a\xC3\xA9" "b\xE2\x82\xAC" "c\xF0\x9F\x98\x80" "d\xC3" "e\xFF";
    // Every split point of the text into two chunks gives the same clean text.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        // One instance serves both chunks. With a cut at 2, C3 ends the first chunk and A9 opens
        // the second, and the two must still join into é.
        Utf8Repair repair;
        QByteArray out;
        for (std::string_view piece : repair.next(std::string_view(text.constData(), size_t(cut)), false))
            out.append(piece.data(), qsizetype(piece.size()));
        // The true flag marks the last chunk. It is passed even when the cut leaves nothing for
        // this call, so a held-back sequence still gets closed.
        for (std::string_view piece :
             repair.next(std::string_view(text.constData() + cut, size_t(text.size() - cut)), true))
            out.append(piece.data(), qsizetype(piece.size()));
        EXPECT_EQ(QString::fromUtf8(out), QStringLiteral("aéb€c😀d\uFFFDe\uFFFD"));
    }
    // An unfinished sequence at the very end becomes replacement characters.
    Utf8Repair tail;
    // The result is dropped on purpose: x belongs to this call's output, so the final call may
    // yield nothing but the replacement for E2 82.
    tail.next("x\xE2\x82", false);
    QByteArray rest;
    for (std::string_view piece : tail.next(std::string_view(), true))
        rest.append(piece.data(), qsizetype(piece.size()));
    const QString replaced = QString::fromUtf8(rest);
    EXPECT_FALSE(replaced.isEmpty());
    // The check accepts one replacement character or several, as long as nothing else is in the
    // output.
    EXPECT_EQ(replaced.count(QChar(0xFFFD)), replaced.size());
}

} // namespace
