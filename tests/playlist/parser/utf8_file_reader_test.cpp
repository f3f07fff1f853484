#include "playlist/parser/utf8_file_reader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tesk {
namespace {

class Utf8FileReaderTest : public ::testing::Test {
protected:
    QString write(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("body-%1.m3u").arg(++m_files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    static QString readInBlocks(const QString &path, qsizetype blockBytes)
    {
        Utf8FileReader reader(path, blockBytes);
        QString text;
        while (reader.readBlock(text)) {
        }
        return text;
    }

private:
    QTemporaryDir m_dir;
    int m_files = 0;
};

TEST_F(Utf8FileReaderTest, DecodesSequencesCutByAnyBlockBoundary)
{
    // One-, two-, three- and four-byte sequences after a leading byte-order mark, which is
    // no text: the file reads as QString::fromUtf8 decodes a downloaded list, whatever
    // the block size. A mark further on is a character of the text.
    const QByteArray bytes =
        "\xEF\xBB\xBF#EXTM3U\nA\xC3\xB1o \xE2\x80\x94 \xF0\x9F\x8E\xAC caf\xC3\xA9\xEF\xBB\xBF\r\n";
    const QString expected = QStringLiteral("#EXTM3U\nA\u00F1o \u2014 ") + QString::fromUcs4(U"\U0001F3AC")
                             + QStringLiteral(" caf\u00E9\uFEFF\r\n");
    ASSERT_EQ(QString::fromUtf8(bytes), expected);
    const QString path = write(bytes);
    for (qsizetype block = 1; block <= 9; ++block)
        EXPECT_EQ(readInBlocks(path, block), expected) << "block " << block;
    EXPECT_EQ(Utf8FileReader::readAll(path), expected);
}

TEST_F(Utf8FileReaderTest, FailsOnMalformedBytesWhateverTheBlockSize)
{
    const QByteArray cases[] = {
        "ab\x80z",             // stray continuation byte
        "ab\xC3z",             // lead byte without its continuation
        "ab\xC0\xAFz",         // overlong "/"
        "ab\xE0\x80\xAFz",     // overlong three-byte form
        "ab\xED\xA0\x80z",     // encoded surrogate
        "ab\xF4\x90\x80\x80z", // above U+10FFFF
        "ab\xF8\x88\x80\x80\x80z",
        "ab\xFFz",
        "ab\xF0\x9F\x8E",      // cut at the end of the file
    };
    for (const QByteArray &bytes : cases) {
        const QString path = write(bytes);
        for (qsizetype block = 1; block <= 6; ++block)
            EXPECT_THROW(readInBlocks(path, block), PlaylistReadError) << bytes.toHex().constData() << " block " << block;
        EXPECT_THROW(Utf8FileReader::readAll(path), PlaylistReadError);
    }
}

TEST_F(Utf8FileReaderTest, FailsOnAMissingFile)
{
    EXPECT_THROW(Utf8FileReader(QStringLiteral("/nonexistent/dir/body.m3u")), PlaylistReadError);
}

} // namespace
} // namespace tesk
