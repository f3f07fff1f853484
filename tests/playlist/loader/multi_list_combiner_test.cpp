// Combined lists: the merge of the parts, the scope of a combination and which
// playlists take part; section deltas and the three-valued probe comparison.
#include "playlist/loader/multi_list_combiner.h"
#include "playlist/loader/playlist_loader.h"
#include "playlist/loader/playlist_section_deltas.h"
#include "support/scoped_language.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// The name equals the id, so tests that look only at ids or types need not choose one.
PlaylistSource source(const QString &id, PlaylistType type, bool enabled = true)
{
    PlaylistSource s;
    s.id = id;
    s.name = id;
    s.type = type;
    s.enabled = enabled;
    return s;
}

} // namespace

TEST(MultiListCombiner, PutsThePlaylistNameIntoEveryEntrysGroup)
{
    struct Case {
        const char *line;
        const char *name;
        const char *expected;
    };
    // An existing group becomes "name • group", an empty one just the name, and a missing
    // attribute is added before the comma. Lines without a comma, or with one at the very start,
    // stay as they are. Of two group-title attributes only the first changes. The last case has
    // "$0", "$1" and "\1" in it, which a regular-expression replacement could take for references
    // to captures; they must come out literally.
    const Case cases[] = {
        {R"(#EXTINF:-1 tvg-id="n1" group-title="News",Uno)", "Sports", R"(#EXTINF:-1 tvg-id="n1" group-title="Sports • News",Uno)"},
        {R"(#EXTINF:-1 tvg-id="h1",Casa)", "Home", R"(#EXTINF:-1 tvg-id="h1" group-title="Home",Casa)"},
        {R"(#EXTINF:-1 group-title="",Vacío)", "Home", R"(#EXTINF:-1 group-title="Home",Vacío)"},
        {"#EXTINF:-1 sin coma", "Home", "#EXTINF:-1 sin coma"},
        {",#EXTINF:-1", "Home", ",#EXTINF:-1"},
        {R"(#EXTINF:-1 group-title="A" group-title="B",T)", "X", R"(#EXTINF:-1 group-title="X • A" group-title="B",T)"},
        {R"(#EXTINF:-1,Precio $1 \1)", "Mi $0 lista", R"(#EXTINF:-1 group-title="Mi $0 lista",Precio $1 \1)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MultiListCombiner::withPlaylistGroup(QString::fromUtf8(c.line), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.expected))
            << c.line;
}

TEST(MultiListCombiner, MergesPartsUnderOneHeader)
{
    // The first part has blanks around its name, CRLF line ends and an empty last line; the second
    // has spaces after the title and no final line break. The result has one header, trimmed
    // names, plain line feeds, no empty lines and a line break after the last address.
    const QList<MultiListCombiner::Part> parts{
        {QStringLiteral(" Sports "), QStringLiteral("#EXTM3U url-tvg=\"x\"\r\n#EXTINF:-1 group-title=\"News\",Uno\r\n"
                                                    "http://a/1\r\n\r\n")},
        {QStringLiteral("Home"), QStringLiteral("#EXTM3U\n#EXTINF:-1 tvg-id=\"h\",Dos   \nhttp://b/2")},
    };
    EXPECT_EQ(MultiListCombiner::combineParts(parts),
              QStringLiteral("#EXTM3U\n"
                             "#EXTINF:-1 group-title=\"Sports • News\",Uno\n"
                             "http://a/1\n"
                             "#EXTINF:-1 tvg-id=\"h\" group-title=\"Home\",Dos\n"
                             "http://b/2\n"));
}

TEST(MultiListCombiner, ANameCannotBreakTheAttributeOrTheLine)
{
    // A double quote in the name would close group-title early and a line break would cut the
    // #EXTINF line in two, so they become an apostrophe and a space. The part has no header of its
    // own, yet the result starts with one.
    const QList<MultiListCombiner::Part> parts{
        {QStringLiteral("Mi \"lista\"\nnueva"), QStringLiteral("#EXTINF:-1 group-title=\"G\",T\nhttp://a/1\n")}};
    EXPECT_EQ(MultiListCombiner::combineParts(parts),
              QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"Mi 'lista' nueva • G\",T\nhttp://a/1\n"));
}

TEST(MultiListCombiner, ScopeSortsIdsByCharacterCode)
{
    // The ids are passed as b, a and come out as a+b, so the same playlists share a scope whatever
    // order they are listed in.
    EXPECT_EQ(MultiListCombiner::scopeFor({source("b", PlaylistType::m3u), source("a", PlaylistType::m3u)}),
              QStringLiteral("multi:a+b"));
    // Ids are compared as text, not as numbers: "10" comes before "9" because "1" sorts before
    // "9".
    EXPECT_EQ(MultiListCombiner::scopeFor({source("9", PlaylistType::m3u), source("10", PlaylistType::m3u)}),
              QStringLiteral("multi:10+9"));
    // Digits sort before letters, which puts the numeric id ahead of the catalogue's.
    EXPECT_EQ(MultiListCombiner::scopeFor({source("tesk_free_catalog", PlaylistType::m3u),
                                           source("1718000000000", PlaylistType::m3u)}),
              QStringLiteral("multi:1718000000000+tesk_free_catalog"));
}

TEST(MultiListCombiner, OnlyEnabledM3uAndXtreamPlaylistsTakePart)
{
    // "x" has a type that can be combined but is disabled; "h" is enabled but has the wrong type.
    // Only "m" meets both conditions.
    const PlaylistSourceList list{source("x", PlaylistType::xtream, false), source("h", PlaylistType::hdhomerun),
                                  source("m", PlaylistType::m3u)};
    const PlaylistSourceList kept = MultiListCombiner::combinablePlaylists(list);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].id, QStringLiteral("m"));
}

TEST(PlaylistSectionDeltas, SummariesInSectionOrder)
{
    PlaylistSectionDeltas deltas;
    EXPECT_TRUE(deltas.isEmpty());
    // With nothing added the summary is an empty text, not a count of zero.
    EXPECT_EQ(deltas.addedSummary(), QString());
    deltas.added.insert(ContentSection::live, 20);
    deltas.added.insert(ContentSection::channels247, 2);
    deltas.removed.insert(ContentSection::movies, 3);
    EXPECT_FALSE(deltas.isEmpty());
    EXPECT_EQ(deltas.addedSummary(), QStringLiteral("20 channels · 2 24/7 channels"));
    EXPECT_EQ(deltas.removedSummary(), QStringLiteral("3 movies"));
    // A count of one takes the singular word, "1 movie" against "3 movies" above.
    PlaylistSectionDeltas one;
    one.added.insert(ContentSection::movies, 1);
    EXPECT_EQ(one.addedSummary(), QStringLiteral("1 movie"));
    // The words follow the interface language.
    tesk::testing::ScopedLanguage spanish(QStringLiteral("es"));
    // The same objects now answer in Spanish, so the words are chosen when the summary is asked
    // for, not when the counts are inserted.
    EXPECT_EQ(deltas.addedSummary(), QStringLiteral("20 canales · 2 canales 24/7"));
    EXPECT_EQ(deltas.removedSummary(), QStringLiteral("3 películas"));
    EXPECT_EQ(one.addedSummary(), QStringLiteral("1 película"));
}

TEST(PlaylistLoaderProbes, UnchangedIsDecidedByTheFirstCommonValidator)
{
    // `expected` has three values: true for unchanged, false for changed, and no value when the
    // two probes have nothing in common to compare.
    struct Case {
        HttpProbeResult fresh;
        HttpProbeResult stored;
        std::optional<bool> expected;
    };
    const QString etagA = QStringLiteral("\"a\"");
    const QString etagB = QStringLiteral("\"b\"");
    const QString monday = QStringLiteral("Mon, 01 Jan 2024 00:00:00 GMT");
    // Equal lengths decide when there is nothing better. Different ETags mean changed although
    // both lengths are 1000, and equal ETags mean unchanged although the lengths are 1000 and 5. A
    // date on one side and an ETag on the other cannot be compared, and neither can two bare
    // status codes, so those cases give no answer.
    const Case cases[] = {
        {{200, 1000, std::nullopt, std::nullopt}, {200, 1000, std::nullopt, std::nullopt}, true},
        {{200, 1000, std::nullopt, etagA}, {200, 1000, std::nullopt, etagB}, false},
        {{200, 1000, std::nullopt, etagA}, {200, 5, std::nullopt, etagA}, true},
        {{200, std::nullopt, monday, std::nullopt}, {200, std::nullopt, std::nullopt, etagA}, std::nullopt},
        {{200, 0, monday, QString()}, {200, 0, monday, QString()}, true},
        {{200, std::nullopt, std::nullopt, std::nullopt}, {304, std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlaylistLoader::probeUnchanged(c.fresh, c.stored), c.expected);
}
