#include "content/network/gzip.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace tesk;

namespace {

QByteArray gzipOf(const QByteArray &data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace

TEST(Gzip, InflatesWholeMembersAndRejectsDamagedData)
{
    const QByteArray text = QByteArray("#EXTM3U\n").repeated(5000);
    const QByteArray packed = gzipOf(text);

    Gzip::Result whole = Gzip::decompress(packed, 1 << 20);
    ASSERT_EQ(whole.outcome, Gzip::Outcome::Ok);
    EXPECT_EQ(whole.bytes, text);

    // Two members in a row read as one stream (what `cat a.gz b.gz` gives).
    Gzip::Result twice = Gzip::decompress(packed + gzipOf("tail"), 1 << 20);
    ASSERT_EQ(twice.outcome, Gzip::Outcome::Ok);
    EXPECT_EQ(twice.bytes, text + "tail");

    EXPECT_EQ(Gzip::decompress("plain text labelled gzip", 1 << 20).outcome, Gzip::Outcome::Invalid);
    EXPECT_EQ(Gzip::decompress(packed.left(packed.size() / 2), 1 << 20).outcome, Gzip::Outcome::Invalid);
    QByteArray corrupt = packed;
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x5a);
    EXPECT_NE(Gzip::decompress(corrupt, 1 << 20).outcome, Gzip::Outcome::Ok);
}

TEST(Gzip, StopsAtTheSizeBound)
{
    // A few kilobytes that inflate to 4 MiB: the bound is hit long before the end.
    const QByteArray bomb = gzipOf(QByteArray(4 << 20, '\0'));
    ASSERT_LT(bomb.size(), 16 * 1024);
    EXPECT_EQ(Gzip::decompress(bomb, (4 << 20) - 1).outcome, Gzip::Outcome::TooLarge);
    const Gzip::Result exact = Gzip::decompress(bomb, 4 << 20);
    EXPECT_EQ(exact.outcome, Gzip::Outcome::Ok);
    EXPECT_EQ(exact.bytes.size(), 4 << 20);
}
