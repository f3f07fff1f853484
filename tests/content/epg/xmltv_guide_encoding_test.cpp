#include "content/xml/xml_text_decoder.h"
#include "content/epg/xmltv_document_parser.h"

#include "support/gzip_codec.h"
#include "support/qt_printing.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace tesk;

// A guide is read in the encoding its declaration names, the same on the skimmer's
// road and the reader's.
namespace guide_encoding_test {

const qint64 kNow = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
const EpgWindow kWindow{kNow - 6 * 3'600'000, kNow + 48 * 3'600'000};

struct Case {
    const char *what;
    QByteArray declaration;
    QByteArray text; // as written in the guide
    QString expected;
};

const QByteArray kLatin1 = R"(<?xml version="1.0" encoding="ISO-8859-1"?>)";

const Case kCases[] = {
    {"Latin-1", kLatin1,
     "Pel\xED" "cula Espa\xF1" "a: \xBFQu\xE9 m\xE1s? \xAB\xC0 la fran\xE7" "aise\xBB \xFC\xDF",
     QStringLiteral("Película España: ¿Qué más? «À la française» üß")},
    {"ISO-8859-15", R"(<?xml version='1.0' encoding='iso-8859-15'?>)",
     "Caf\xE9 \xA4 5, \xBD" "uvre, \xA6koda, \xBE", QStringLiteral("Café € 5, œuvre, Škoda, Ÿ")},
    {"Windows-1252", R"(<?xml version="1.0" encoding="windows-1252" standalone="yes"?>)",
     "\x93Ni\xF1os\x94 \x80 3 \x91" "al d\xED" "a\x92 \x85 \x96 fin", QStringLiteral("“Niños” € 3 ‘al día’ … – fin")},
    // What a Latin-1 label holds in place of its control characters is Windows-1252.
    {"Latin-1 with a euro sign and curly quotes", kLatin1, "\x80 \x93" "a\x94", QStringLiteral("€ “a”")},
    // Many guides labelled Latin-1 are UTF-8: their well-formed UTF-8 stays UTF-8.
    {"Latin-1 declared, UTF-8 sent", kLatin1, "Pel\xC3\xAD" "cula \xE2\x82\xAC \xE9", QStringLiteral("Película € é")},
    {"UTF-8", R"(<?xml version="1.0" encoding="UTF-8"?>)", "Caf\xC3\xA9 \xE9", QStringLiteral("Café \uFFFD")},
    {"no declaration", QByteArray(), "Caf\xC3\xA9 \xE9", QStringLiteral("Café \uFFFD")},
    {"an encoding not read here", R"(<?xml version="1.0" encoding="KOI8-R"?>)", "Caf\xC3\xA9",
     QStringLiteral("Café")},
};

// The plain form leaves in-window programmes to the skimmer; the other declares an
// internal subset, which leaves the whole document to the reader.
QByteArray guideOf(const Case &c, bool readerOnly)
{
    const QByteArray doctype = readerOnly ? R"(<!DOCTYPE tv SYSTEM "xmltv.dtd" [<!ENTITY unused "u">]>)"
                                          : R"(<!DOCTYPE tv SYSTEM "xmltv.dtd">)";
    return c.declaration + "\n" + doctype + "\n<tv>\n<channel id=\"a\"><display-name>" + c.text
        + "</display-name></channel>\n"
          R"(<programme channel="a" start="20260101130000 +0000" stop="20260101140000 +0000">)"
        + "<title>" + c.text + "</title><desc>" + c.text + "</desc></programme>\n</tv>\n";
}

TEST(XmltvGuideEncoding, TitlesReadInTheDeclaredEncodingOnBothRoads)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        qint64 events[2] = {0, 0};
        for (const bool readerOnly : {false, true}) {
            for (const bool gzip : {false, true}) {
                SCOPED_TRACE(readerOnly ? "reader" : "skimmer");
                SCOPED_TRACE(gzip ? "gzip" : "plain");
                const QByteArray xml = guideOf(c, readerOnly);
                const XmltvParseResult result =
                    parseXmltvDocument({gzip ? tesk::testing::gzipCompress(xml) : xml, gzip, kWindow, 1 << 20});
                ASSERT_EQ(result.outcome, XmltvParseResult::Outcome::Ok) << result.error.toStdString();
                const EpgProgramList *programs = result.library.programs().find(QStringLiteral("a"));
                ASSERT_TRUE(programs);
                ASSERT_EQ(programs->size(), 1);
                EXPECT_EQ(programs->front().title, c.expected);
                EXPECT_EQ(programs->front().desc, c.expected);
                EXPECT_EQ(result.library.channels().find(QStringLiteral("a"))->name, c.expected);
                events[readerOnly] = result.events;
            }
        }
        // The skimmer read the programme itself: the reader saw less.
        EXPECT_LT(events[0], events[1]);
    }
}

QByteArray decoded(const QByteArray &bytes, const std::vector<qsizetype> &cuts)
{
    XmlTextDecoder decoder;
    QByteArray out;
    qsizetype from = 0;
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const qsizetype to = i < cuts.size() ? cuts[i] : bytes.size();
        for (std::string_view piece :
             decoder.next(std::string_view(bytes.constData() + from, size_t(to - from)), i == cuts.size()))
            out.append(piece.data(), qsizetype(piece.size()));
        from = to;
    }
    return out;
}

// Wherever the chunks of a gzip guide end, the declaration among them, the text is
// the same.
TEST(XmltvGuideEncoding, TheDeclarationMayComeInPieces)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        const QByteArray xml = guideOf(c, false);
        const QByteArray whole = decoded(xml, {});
        EXPECT_EQ(QString::fromUtf8(whole).count(c.expected), 3);
        for (qsizetype cut = 0; cut <= xml.size(); ++cut)
            ASSERT_EQ(decoded(xml, {cut}), whole) << "cut at " << cut;
        std::vector<qsizetype> everyByte;
        for (qsizetype at = 1; at < xml.size(); ++at)
            everyByte.push_back(at);
        EXPECT_EQ(decoded(xml, everyByte), whole);
    }
}

} // namespace guide_encoding_test
