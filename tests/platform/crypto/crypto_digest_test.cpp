#include "platform/crypto/crypto_digest.h"

#include <gtest/gtest.h>

#include <utility>

namespace tesk {
namespace {

// The standard test vectors of "abc", fed in two pieces.
TEST(CryptoDigest, GivesTheStandardDigestsOfPiecesFedInTurn)
{
    CryptoDigest sha1 = CryptoDigest::sha1();
    sha1.add("a");
    sha1.add("bc");
    EXPECT_EQ(sha1.hexResult(), QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));
    CryptoDigest sha256 = CryptoDigest::sha256();
    sha256.add("ab");
    sha256.add("c");
    EXPECT_EQ(sha256.hexResult(), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(CryptoDigest, ACopyGoesOnAloneAndADigestMovedFromReadsAsFailed)
{
    CryptoDigest begun = CryptoDigest::sha1();
    begun.add("ab");
    CryptoDigest copy = begun;
    copy.add("c");
    begun.add("x");
    EXPECT_EQ(copy.hexResult(), QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));

    CryptoDigest moved = std::move(begun);
    begun.add("more"); // has no context left: ignored, not fed to a missing one
    EXPECT_TRUE(begun.hexResult().isEmpty());
    EXPECT_EQ(moved.hexResult().size(), 40);
    EXPECT_TRUE(moved.hexResult().isEmpty()) << "a digest ends once";
}

} // namespace
} // namespace tesk
