#include "platform/text/utf8_scan.h"

#include <QSet>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

using namespace tesk;

namespace {

// What Qt's strict decoder makes of the bytes: the text, or none when they are malformed.
std::optional<QString> strictlyDecoded(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Bytes put together from pieces that trip UTF-8 readers: every length of character,
// a byte-order mark, stray and missing continuation bytes, overlong forms, surrogates,
// code points past U+10FFFF, white space of every kind, and long ASCII runs.
QByteArray randomBytes(std::mt19937 &random)
{
    static const QByteArray pieces[] = {
        "a", "#EXTINF:-1 ", "http://x/y.ts", " ", "\t", "\r\n", "\xC3\xB1", "\xE2\x9C\x93", "\xF0\x9F\x98\x80",
        "\xEF\xBB\xBF", "\xE3\x80\x80" /* ideographic space */, "\xC2\xA0", "\xE2\x80\xA8", "\x80", "\xC3",
        "\xE2\x9C", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF",
        QByteArray(40, 'x'), "\xC2\x85",
    };
    QByteArray bytes;
    const int count = int(random() % 12);
    for (int i = 0; i < count; ++i)
        bytes += pieces[random() % std::size(pieces)];
    return bytes;
}

} // namespace

// The byte road checks, measures, decodes and trims a list's bytes as Qt's strict
// decoder and QString would: otherwise a list would hash, index or read differently
// on its two roads.
TEST(Utf8Scan, AgreesWithQtsStrictDecoderAndQString)
{
    std::mt19937 random(7);
    for (int round = 0; round < 50000; ++round) {
        const QByteArray bytes = randomBytes(random);
        const std::optional<QString> text = strictlyDecoded(bytes);
        const utf8_scan::Checked check = utf8_scan::check(bytes);
        ASSERT_EQ(check.valid, text.has_value()) << bytes.toHex().toStdString();
        if (!text)
            continue;
        ASSERT_EQ(check.units, text->size()) << bytes.toHex().toStdString();
        ASSERT_EQ(check.ascii, std::all_of(bytes.begin(), bytes.end(), [](char b) { return uchar(b) < 0x80; }));
        ASSERT_EQ(utf8_scan::utf16Length(bytes), text->size());
        ASSERT_EQ(utf8_scan::toString(bytes), *text);
        ASSERT_EQ(utf8_scan::toString(utf8_scan::trimmed(bytes)), text->trimmed()) << bytes.toHex().toStdString();
        QString endTrimmed = *text;
        while (!endTrimmed.isEmpty() && endTrimmed.back().isSpace())
            endTrimmed.chop(1);
        ASSERT_EQ(utf8_scan::toString(utf8_scan::trimmedEnd(bytes)), endTrimmed) << bytes.toHex().toStdString();
    }
    EXPECT_TRUE(utf8_scan::toString(QByteArrayView()).isNull());
    EXPECT_FALSE(utf8_scan::toString(QByteArrayView("", 0)).isNull());
}

// A key of a text with a lone surrogate half is no other text's key.
TEST(Utf8Scan, KeysOfTextsWithLoneHalvesStayApart)
{
    const std::pair<QString, bool> texts[] = {{QStringLiteral("http://a/?/"), true},
                                              {QStringLiteral("http://a/") + QChar(0xD83D) + u'/', false},
                                              {QStringLiteral("http://a/") + QChar(0xDE00) + u'/', false},
                                              {QStringLiteral("http://a/😀/"), true}};
    QSet<QByteArray> keys;
    for (const auto &[text, wellFormed] : texts) {
        QByteArray key(3 * text.size(), Qt::Uninitialized);
        key.truncate(utf8_scan::encodeKey(text, key.data()) - key.data());
        keys.insert(key);
        if (wellFormed) {
            EXPECT_EQ(key, text.toUtf8());
        }
    }
    EXPECT_EQ(keys.size(), qsizetype(std::size(texts)));
}

// The searches over every length around the vector widths, with the hit at each place.
TEST(Utf8Scan, SearchesFindTheFirstHitAtAnyPlace)
{
    for (qsizetype size = 0; size < 80; ++size) {
        for (qsizetype at = 0; at < size; ++at) {
            QByteArray text(size, 'x');
            text[at] = '\r';
            EXPECT_EQ(utf8_scan::findLineBreak(text.constData(), 0, size), at);
            EXPECT_EQ(utf8_scan::sse2::findLineBreak(text.constData(), 0, size), at);
            text[at] = '\n';
            EXPECT_EQ(utf8_scan::findLineBreak(text.constData(), at > 0 ? 1 : 0, size), at);
            if (at + 1 < size) {
                text[at] = '=';
                text[at + 1] = '"';
                EXPECT_EQ(utf8_scan::findPair(text.constData(), 0, size, '=', '"'), at);
                EXPECT_EQ(utf8_scan::sse2::findPair(text.constData(), 0, size, '=', '"'), at);
                EXPECT_EQ(utf8_scan::findPair(text.constData(), at + 1, size, '=', '"'), -1);
            }
        }
        EXPECT_EQ(utf8_scan::findLineBreak(QByteArray(size, 'x').constData(), 0, size), -1);
    }
}
