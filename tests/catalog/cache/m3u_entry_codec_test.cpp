/*
 * Checks how a playlist entry becomes compact JSON and comes back. Writing puts the keys in a
 * fixed order and leaves out optional ones without a value; reading takes missing optional keys as
 * unset and gives no entry at all when a required key is missing or a type is wrong. A flag
 * decides whether the episode title is written.
 */
#include "catalog/cache/m3u_entry_codec.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// Gives a value to each of the 13 keys the codec writes. The quotes in the name and the ñ in the
// group show that the first are escaped and the second is kept as it is.
M3UEntry fullEntry()
{
    M3UEntry entry;
    entry.name = QStringLiteral("Show S01E02 Piloto \"dos\"");
    entry.url = QStringLiteral("http://h/u/p/2.mkv");
    entry.group = QStringLiteral("Series ñ");
    entry.section = ContentSection::series;
    entry.id = QStringLiteral("tvg.1");
    entry.logo = QStringLiteral("http://h/l.png");
    entry.seriesTitle = QStringLiteral("Show");
    entry.season = 1;
    entry.episode = 2;
    entry.episodeTitle = QStringLiteral("Piloto");
    entry.year = 2020;
    entry.index = 17;
    entry.subtitle = QStringLiteral("http://h/s.srt");
    return entry;
}

} // namespace

TEST(M3UEntryCodec, WritesKeysInOrderAndOnlyWhenDue)
{
    EXPECT_EQ(entryToJson(fullEntry(), true).dump(),
              R"({"n":"Show S01E02 Piloto \"dos\"","u":"http://h/u/p/2.mkv","g":"Series ñ","s":1,"i":"tvg.1",)"
              R"("l":"http://h/l.png","st":"Show","se":1,"ep":2,"et":"Piloto","y":2020,"x":17,"sub":"http://h/s.srt"})");
    // With false only `et`, the episode title, is gone.
    EXPECT_EQ(entryToJson(fullEntry(), false).dump(),
              R"({"n":"Show S01E02 Piloto \"dos\"","u":"http://h/u/p/2.mkv","g":"Series ñ","s":1,"i":"tvg.1",)"
              R"("l":"http://h/l.png","st":"Show","se":1,"ep":2,"y":2020,"x":17,"sub":"http://h/s.srt"})");

    // Four keys are written even when empty. The index is still at its default of -1, which means
    // no position, so `x` is left out.
    M3UEntry bare;
    bare.name = QStringLiteral("N");
    bare.section = ContentSection::channels247;
    EXPECT_EQ(entryToJson(bare, true).dump(), R"({"n":"N","u":"","g":"","s":4})");

    // Now both are due: an empty series title is a value, unlike no title, and 0 is the first
    // position.
    bare.seriesTitle = QString();
    bare.index = 0;
    EXPECT_EQ(entryToJson(bare, true).dump(), R"({"n":"N","u":"","g":"","s":4,"st":"","x":0})");
}

TEST(M3UEntryCodec, ReadsBackWhatItWrites)
{
    const auto full = entryFromJson(entryToJson(fullEntry(), true));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(entryToJson(*full, true), entryToJson(fullEntry(), true));
    EXPECT_EQ(full->episodeTitle, QStringLiteral("Piloto"));

    const auto bare = entryFromJson(Json::parse(R"({"n":"N","u":"U","g":"G","s":0,"st":"","extra":[1]})"));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->section, ContentSection::live);
    EXPECT_TRUE(bare->id.isEmpty());
    EXPECT_TRUE(bare->logo.isEmpty());
    EXPECT_TRUE(bare->subtitle.isEmpty());
    EXPECT_EQ(bare->index, -1);
    EXPECT_EQ(bare->seriesTitle, QString()) << "an empty series title stays present";
    EXPECT_FALSE(bare->season || bare->episode || bare->episodeTitle || bare->year);

    // A null under an optional key reads like a missing key. Under a required one it rejects the
    // entry, as `"g":null` in the next test shows.
    const auto nulls = entryFromJson(
        Json::parse(R"({"n":"N","u":"U","g":"G","s":2,"i":null,"st":null,"se":null,"y":null,"x":null})"));
    ASSERT_TRUE(nulls.has_value());
    EXPECT_FALSE(nulls->seriesTitle || nulls->season || nulls->year);
    EXPECT_EQ(nulls->index, -1);
}

TEST(M3UEntryCodec, RejectsMissingRequiredKeysAndWrongTypes)
{
    // Each text has one defect. Sections run from 0 to 4, so 5 and -1 are out; `2.0` is refused
    // because it is not written as an integer; and 4294967296 is 2^32, which a 32-bit integer
    // cannot hold.
    const char *broken[] = {
        R"({"u":"U","g":"G","s":2})",
        R"({"n":"N","u":3,"g":"G","s":2})",
        R"({"n":"N","u":"U","g":null,"s":2})",
        R"({"n":"N","u":"U","g":"G"})",
        R"({"n":"N","u":"U","g":"G","s":5})",
        R"({"n":"N","u":"U","g":"G","s":-1})",
        R"({"n":"N","u":"U","g":"G","s":"2"})",
        R"({"n":"N","u":"U","g":"G","s":2.0})",
        R"({"n":"N","u":"U","g":"G","s":2,"se":"1"})",
        R"({"n":"N","u":"U","g":"G","s":2,"y":1999.5})",
        R"({"n":"N","u":"U","g":"G","s":2,"ep":4294967296})",
        R"({"n":"N","u":"U","g":"G","s":2,"x":"3"})",
        R"({"n":"N","u":"U","g":"G","s":2,"i":1})",
        R"({"n":"N","u":"U","g":"G","s":2,"st":false})",
        R"({"n":"N","u":"U","g":"G","s":2,"sub":[]})",
        R"(["N"])",
    };
    for (const char *text : broken) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(entryFromJson(Json::parse(text)).has_value());
    }
}
