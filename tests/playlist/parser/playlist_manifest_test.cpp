/*
 * Checks how a playlist manifest turns into its JSON text and back. The writing tests hold
 * toJsonBytes to the text of the toJson tree, and writeJsonTo to toJsonBytes; the reading tests
 * give fromJson mostly hand-made texts. Together they fix the stored form: the order of members,
 * what an unknown section name means, which types are refused and how long a group title may be.
 */
#include "playlist/parser/playlist_manifest.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

PlaylistManifest sampleManifest()
{
    PlaylistManifest manifest;
    manifest.hash = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    manifest.total = 6;
    // Indexed by the section's numeric value: live 2, series 1, movies 2, radio 1, channels247 0,
    // which add up to the total of 6. A new section needs a count here, or the loop below reads
    // past the array.
    const qint64 counts[] = {2, 1, 2, 1, 0};
    for (ContentSection section : kAllContentSections)
        manifest.counts[section] = counts[int(section)];
    // The two titles differ only in case and stay separate groups.
    manifest.groups[ContentSection::live] = {QStringLiteral("Noticias"), QStringLiteral("noticias")};
    manifest.groups[ContentSection::series] = {QStringLiteral("SERIES NETFLIX")};
    manifest.groups[ContentSection::movies] = {QStringLiteral("Acción (CAST)"), QStringLiteral("Cine \"Clásico\"")};
    // A section without titles is stored as an empty list, not left out. radio counts one entry
    // but has no title, so counts and groups need not match.
    manifest.groups[ContentSection::radio] = {};
    manifest.groups[ContentSection::channels247] = {};
    return manifest;
}

TEST(TeskPlaylistManifestTest, WritesMembersInStoredOrderAndReadsThemBack)
{
    const PlaylistManifest manifest = sampleManifest();
    const std::string text = manifest.toJson().dump();
    // Comparing the text itself also checks the order of members and that letters outside ASCII
    // are written unescaped.
    EXPECT_EQ(text,
              R"j({"hash":"0123456789abcdef0123456789abcdef01234567","total":6,)j"
              R"j("counts":{"live":2,"series":1,"movies":2,"radio":1,"channels247":0},)j"
              R"j("groups":{"live":["Noticias","noticias"],"series":["SERIES NETFLIX"],)j"
              R"j("movies":["Acción (CAST)","Cine \"Clásico\""],"radio":[],"channels247":[]}})j");

    const PlaylistManifest read = PlaylistManifest::fromJson(Json::parse(text));
    EXPECT_EQ(read, manifest);
}

// The stored text is written title by title, without a tree of every title: it is the
// text the tree gives, byte for byte, whatever a title holds.
TEST(TeskPlaylistManifestTest, TheTextWrittenTitleByTitleIsTheTreesText)
{
    PlaylistManifest manifest = sampleManifest();
    // These cover short escapes, characters beyond ASCII and beyond U+FFFF, a control character,
    // half a surrogate pair and an empty title.
    manifest.groups[ContentSection::radio] = {QStringLiteral("tab\there \"quoted\" back\\slash"),
                                              QStringLiteral("ᴴᴰ Ελληνικά 中文 \U0001F4FA"), QString(QChar(0x1)),
                                              QString(QChar(0xD800)) + QStringLiteral("lone half"), QString()};
    manifest.groups[ContentSection::channels247] = {QStringLiteral("24/7")};
    EXPECT_EQ(manifest.toJsonBytes(), json::dump(manifest.toJson()));
    // Half a surrogate pair has no valid UTF-8 form, so the titles read back are compared with
    // each other and not with the manifest's own.
    EXPECT_EQ(PlaylistManifest::fromJson(Json::parse(manifest.toJsonBytes().toStdString())).groups,
              PlaylistManifest::fromJson(manifest.toJson()).groups);

    PlaylistManifest empty;
    empty.hash = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(empty.toJsonBytes(), json::dump(empty.toJson()));
    // Empty maps are still written as {}, because fromJson refuses a text that lacks counts or
    // groups.
    EXPECT_EQ(empty.toJsonBytes(), R"j({"hash":"0123456789abcdef0123456789abcdef01234567","total":0,"counts":{},"groups":{}})j");
}

// The stored text of a list of many groups is handed to the file a piece at a time, so
// it is never whole in memory beside the manifest: the same bytes as the whole text, in
// pieces of a megabyte or so, and no more pieces once a write failed.
TEST(TeskPlaylistManifestTest, TheStoredTextIsWrittenAPieceAtATime)
{
    PlaylistManifest manifest = sampleManifest();
    QStringList many;
    // Each title takes at least 34 bytes of JSON with its escapes, quotes and comma, so 150,000 of
    // them give over 5 million bytes, well past the 4,194,304 required below.
    for (int k = 0; k < 150000; ++k)
        many << QStringLiteral("Grupo \"%1\" ᴴᴰ 中文 \\ é").arg(k);
    manifest.groups[ContentSection::live] = many;
    const QByteArray whole = manifest.toJsonBytes();
    ASSERT_GT(whole.size(), 4 << 20);

    std::vector<QByteArray> pieces;
    EXPECT_TRUE(manifest.writeJsonTo([&pieces](QByteArrayView piece) {
        // The piece is only a view, so its bytes are copied to outlast the call.
        pieces.push_back(piece.toByteArray());
        return true;
    }));
    QByteArray joined;
    for (const QByteArray &piece : pieces) {
        EXPECT_LE(piece.size(), 2 << 20);
        joined += piece;
    }
    EXPECT_EQ(joined, whole);
    EXPECT_GE(pieces.size(), 4u);

    int calls = 0;
    EXPECT_FALSE(manifest.writeJsonTo([&calls](QByteArrayView) {
        ++calls;
        return false;
    }));
    // The first false ends the writing, and writeJsonTo passes the failure on to its caller.
    EXPECT_EQ(calls, 1);
}

TEST(TeskPlaylistManifestTest, KeepsTheOrderOfAStoredMap)
{
    // A manifest changed elsewhere may hold fewer sections, in another order.
    const auto read = PlaylistManifest::fromJson(Json::parse(
        R"j({"hash":"h","total":3,"counts":{"radio":1,"live":2},"groups":{"radio":["R"],"live":[]}})j"));
    std::vector<ContentSection> order;
    for (const auto &[section, count] : read.counts)
        order.push_back(section);
    // The map keeps the order in which the text named the sections, not the order of the enum.
    EXPECT_EQ(order, (std::vector<ContentSection>{ContentSection::radio, ContentSection::live}));
    // The three absent sections are not added on the way, so this text survives reading and
    // writing unchanged.
    EXPECT_EQ(read.toJson().dump(),
              R"j({"hash":"h","total":3,"counts":{"radio":1,"live":2},"groups":{"radio":["R"],"live":[]}})j");
}

TEST(TeskPlaylistManifestTest, ReadsAnUnknownSectionNameAsLiveAndTheLaterMemberWins)
{
    const auto unknownAfterLive = PlaylistManifest::fromJson(Json::parse(
        R"j({"hash":"h","total":9,"counts":{"live":2,"sports":7},"groups":{"live":["A"],"sports":["B"]}})j"));
    // sports is read as live, so both members write one key: 7 replaces 2 instead of adding up to
    // 9, and the titles are replaced, not merged.
    EXPECT_EQ(unknownAfterLive.counts.size(), 1);
    EXPECT_EQ(unknownAfterLive.counts.value(ContentSection::live), 7);
    EXPECT_EQ(unknownAfterLive.groups.value(ContentSection::live), QStringList{QStringLiteral("B")});

    const auto liveAfterUnknown = PlaylistManifest::fromJson(Json::parse(
        R"j({"hash":"h","total":9,"counts":{"sports":7,"live":2},"groups":{"sports":["B"],"live":["A"]}})j"));
    // The same members swapped give 2 and A. This depends on Json keeping the order of the text:
    // sorted by name, live would come first both times and 7 would win again.
    EXPECT_EQ(liveAfterUnknown.counts.value(ContentSection::live), 2);
    EXPECT_EQ(liveAfterUnknown.groups.value(ContentSection::live), QStringList{QStringLiteral("A")});
}

TEST(TeskPlaylistManifestTest, RefusesMembersOfTheWrongType)
{
    // All of these are well-formed JSON, so the exception comes from fromJson and not from the
    // parser. Counts must be stored as integers: 3.0 is refused although its value is whole, and
    // 18446744073709551615 is beyond a signed 64-bit integer. A single bad title refuses the whole
    // manifest.
    const char *const cases[] = {
        R"j([])j",
        R"j({"total":0,"counts":{},"groups":{}})j",
        R"j({"hash":5,"total":0,"counts":{},"groups":{}})j",
        R"j({"hash":"h","counts":{},"groups":{}})j",
        R"j({"hash":"h","total":"3","counts":{},"groups":{}})j",
        R"j({"hash":"h","total":3.0,"counts":{},"groups":{}})j",
        R"j({"hash":"h","total":18446744073709551615,"counts":{},"groups":{}})j",
        R"j({"hash":"h","total":0,"groups":{}})j",
        R"j({"hash":"h","total":0,"counts":[],"groups":{}})j",
        R"j({"hash":"h","total":0,"counts":{"live":"1"},"groups":{}})j",
        R"j({"hash":"h","total":0,"counts":{"live":1.5},"groups":{}})j",
        R"j({"hash":"h","total":0,"counts":{}})j",
        R"j({"hash":"h","total":0,"counts":{},"groups":null})j",
        R"j({"hash":"h","total":0,"counts":{},"groups":{"live":"A"}})j",
        R"j({"hash":"h","total":0,"counts":{},"groups":{"live":["A",1]}})j",
        R"j({"hash":"h","total":0,"counts":{},"groups":{"live":[null]}})j",
    };
    for (const char *text : cases)
        EXPECT_THROW(PlaylistManifest::fromJson(Json::parse(text)), ManifestFormatError) << text;
}

TEST(TeskPlaylistManifestTest, GroupTitlesStoredLongerThanAScanKeepsAreReadBackCut)
{
    PlaylistManifest manifest = sampleManifest();
    // Two titles that differ only beyond the cut become one, as the scan lists them.
    manifest.groups[ContentSection::live] = {QString(100'000, u'G') + u'1', QStringLiteral("Noticias"),
                                             QString(100'000, u'G') + u'2'};
    const PlaylistManifest read = PlaylistManifest::fromJson(Json::parse(manifest.toJson().dump()));
    // Both long titles share their first 2,048 units and so become equal; the first keeps its
    // place before Noticias and the second is dropped.
    EXPECT_EQ(read.groups.value(ContentSection::live), (QStringList{QString(2'048, u'G'), QStringLiteral("Noticias")}));
    EXPECT_EQ(read.groups.value(ContentSection::series), QStringList{QStringLiteral("SERIES NETFLIX")});
}

} // namespace
} // namespace tesk
