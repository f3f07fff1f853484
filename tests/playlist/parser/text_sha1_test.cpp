#include "playlist/parser/text_sha1.h"

#include <QCryptographicHash>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace tesk {
namespace {

// Encoded in one go. (toUtf8() would write unpaired surrogates as "?", the encoder
// as U+FFFD; text decoded from UTF-8 never holds them.)
QString referenceSha1(const QString &text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

TEST(TextSha1Test, HashesTheUtf8Bytes)
{
    EXPECT_EQ(sha1Hex(QString()), QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    EXPECT_EQ(sha1Hex(u"abc"), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    // "é" is two bytes in UTF-8: the hash is not the one of Latin-1 or UTF-16.
    EXPECT_EQ(sha1Hex(u"é"), referenceSha1(QStringLiteral("é")));
    EXPECT_NE(sha1Hex(u"é"),
              QString::fromLatin1(QCryptographicHash::hash(QByteArray("\xE9"), QCryptographicHash::Sha1).toHex()));
}

TEST(TextSha1Test, EncodesPairsAcrossInternalStepsAndPiecesWhole)
{
    // A surrogate pair straddling the 64 Ki-unit encoding step, lone surrogates and
    // non-ASCII text: the digest must equal hashing the whole text encoded at once.
    QString text(65535, QLatin1Char('x'));
    text += QString::fromUcs4(U"\U0001F3AC tail ñ");
    text += QChar(0xD800); // lone high surrogate
    text += QStringLiteral("mid");
    text += QChar(0xDC00); // lone low surrogate
    text += QString(70000, QChar(0x00E9));
    text += QChar(0xD83C); // high surrogate at the very end
    const QString expected = referenceSha1(text);
    EXPECT_EQ(sha1Hex(text), expected);

    for (qsizetype cut : {qsizetype(1), qsizetype(65535), qsizetype(65536), text.indexOf(QChar(0xD800)) + 1,
                          text.size() - 1}) {
        TextSha1 pieces;
        pieces.addText(QStringView(text).first(cut));
        pieces.addText(QStringView(text).sliced(cut));
        EXPECT_EQ(pieces.hexDigest(), expected) << "cut " << cut;
    }
}

} // namespace
} // namespace tesk
