#include "content/network/gzip.h"

#include "support/needs_glibc_heap.h"
#include "support/peak_memory.h"
#include "support/second_process.h"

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

// `mebibytes` of zeros compressed a mebibyte at a time (about a thousandth of their size).
QByteArray gzipOfZeros(int mebibytes)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1024 * 1024, '\0');
    QByteArray out;
    char buffer[64 * 1024];
    for (int i = 0; i < mebibytes; ++i) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(zeros.size());
        const int flush = i + 1 == mebibytes ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    }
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

// Unpacking up to the bound takes the bound and little more, whether the body fits or
// passes it (grown by copying into a block twice its size, it took twice the bound).
// Measured in a process of its own: a heap that earlier tests grew and emptied keeps
// large freed blocks for itself, and the peak would be theirs as much as the inflation's.
TEST(Gzip, ThePeakOfAnUnpackedBodyStaysNearTheBound)
{
    QByteArray output;
    EXPECT_TRUE(tesk::testing::secondProcessPasses(QStringLiteral("Gzip.UnpackedPeaksInASecondProcess"),
                                                   "TESK_GZIP_PEAKS", QStringLiteral("1"), &output))
        << output.toStdString();
}

TEST(Gzip, UnpackedPeaksInASecondProcess)
{
    if (!qEnvironmentVariableIsSet("TESK_GZIP_PEAKS"))
        GTEST_SKIP() << "the second process of ThePeakOfAnUnpackedBodyStaysNearTheBound";
    TESK_NEEDS_GLIBC_HEAP();
    constexpr qint64 kBound = 64 * 1024 * 1024;
    const struct Case {
        const char *what;
        int mebibytes;
        Gzip::Outcome outcome;
    } cases[] = {{"exactly the bound", 64, Gzip::Outcome::Ok}, {"four times the bound", 256, Gzip::Outcome::TooLarge}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bomb = gzipOfZeros(c.mebibytes);
        tesk::testing::resetPeakMemory();
        const double before = tesk::testing::residentMemoryMb();
        Gzip::Result result = Gzip::decompress(bomb, kBound);
        const double peak = tesk::testing::peakMemoryMb() - before;
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_LE(peak, 64 + 8) << "MiB over the resident memory before";
    }
}
