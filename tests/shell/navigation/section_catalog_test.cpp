/*
 * Checks that the shell's section list follows what the active playlist holds. A probe loads the
 * playlists, chooses one that isn't blocked, asks for its preview library and ends with the
 * sections for the kinds that have items; a failure or no usable playlist gives home alone. The
 * builder, the availability and the placeholder groups are tested by themselves first, then the
 * whole path runs against FakeSources, whose playlists, previews and failures the tests change
 * between probes. The test of blocked playlists sets the source PlaylistBlocks asks and must clear
 * it again at its end.
 */
#include "shell/navigation/section_catalog_builder.h"
#include "shell/navigation/section_catalog_probe.h"
#include "shell/navigation/section_list_stub.h"
#include "content/playlists/playlist_blocks.h"
#include "support/qt_printing.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tesk {
namespace {

// A library whose groups of each kind hold the given numbers of items (channels,
// movies, series, radio, games).
ContentLibrary library(std::initializer_list<QList<int>> kinds)
{
    ContentLibrary made;
    // The outer position selects the kind, so a kind without groups still needs its empty list:
    // leaving it out would shift the later kinds onto the wrong lists.
    int position = 0;
    for (const QList<int> &groups : kinds) {
        for (int count : groups) {
            ContentGroup group;
            // The name is taken before the group is appended, so the groups of a kind are g0, g1
            // and so on, and each kind starts again at g0.
            group.id = group.title = QStringLiteral("g%1").arg(made.list(position).size());
            for (int i = 0; i < count; ++i)
                group.items << std::make_shared<ChannelItem>();
            // A count of 0 still adds a group, one without items. {0, 3} gives an empty g0 and a
            // g1 with three items, while {} gives no group at all.
            made.list(position) << group;
        }
        ++position;
    }
    return made;
}

// Only the id and the three flags that decide which playlist is active are set; the rest keeps its
// defaults.
PlaylistSource playlist(const char *id, bool enabled, bool isDefault, bool isProtected)
{
    PlaylistSource made;
    made.id = QString::fromLatin1(id);
    made.enabled = enabled;
    made.isDefault = isDefault;
    made.isProtected = isProtected;
    return made;
}

QStringList ids(const AppSectionList &sections)
{
    QStringList out;
    for (const AppSection &section : sections)
        out << section.id;
    return out;
}

TEST(SectionCatalogBuilder, PrototypeListTitlesTheLiveSectionChannels)
{
    const AppSectionList prototype = SectionCatalogBuilder::buildLayoutPrototype();
    EXPECT_EQ(ids(prototype), (QStringList{"search", "home", "live_tv", "movies", "series", "settings"}));
    // The same section id has two titles: the prototype list says Canales, while a lookup by id
    // gives Live TV.
    EXPECT_EQ(prototype[2].title, QStringLiteral("Canales"));
    EXPECT_EQ(SectionCatalogBuilder::section(QStringLiteral("live_tv")).title, QStringLiteral("Live TV"));
}

TEST(SectionCatalogBuilder, FullListFollowsAvailabilityAndNeverHasGames)
{
    struct Case {
        SectionAvailability availability;
        QStringList expected;
    };
    const QStringList tail{"profile", "weather", "refresh", "settings"};
    // The flags stand for channels, movies, series, radio and games, in that order. The third case
    // has games alone, and the list is then the same as for a library with nothing in it: search,
    // home and the tail.
    const Case cases[] = {
        {{true, true, true, true, true}, QStringList{"search", "home", "live_tv", "movies", "series", "radio"} + tail},
        {{true, true, false, false, false}, QStringList{"search", "home", "live_tv", "movies"} + tail},
        {{false, false, false, false, true}, QStringList{"search", "home"} + tail},
        {{false, false, true, true, false}, QStringList{"search", "home", "series", "radio"} + tail},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(SectionCatalogBuilder::buildFromAvailability(c.availability)), c.expected);
}

TEST(SectionCatalogBuilder, EverySectionHasItsKindTitleAndIcon)
{
    const AppSectionList all = SectionCatalogBuilder::buildFromAvailability({true, true, true, true, false});
    // Ten is search and home, the four kinds available here, and the four closing sections. The
    // check has to stop the test, since kinds and titles hold ten entries each and are indexed up
    // to all.size().
    ASSERT_EQ(all.size(), 10);
    const ContentType kinds[] = {ContentType::search, ContentType::home,    ContentType::liveTv,  ContentType::movies,
                                 ContentType::series, ContentType::radio,   ContentType::profile, ContentType::weather,
                                 ContentType::refresh, ContentType::settings};
    const QStringList titles{"Buscar", "Home", "Live TV", "Películas", "Series",
                             "Radio",  "Perfil", "Clima", "Actualizar", "Ajustes"};
    for (int i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].type, kinds[i]) << qPrintable(all[i].id);
        EXPECT_EQ(all[i].title, titles[i]);
        EXPECT_FALSE(all[i].icon.isEmpty());
        EXPECT_TRUE(all[i].enabled);
    }
}

TEST(SectionAvailability, AKindCountsOnlyWithAGroupThatHasItems)
{
    // Three ways a kind can look: no groups, groups that are all empty, and an empty group
    // followed by one with three items. Only the last makes the kind available, so counting
    // groups, or looking at the first group alone, would fail here.
    const QList<int> none, emptyGroups{0, 0}, someItems{0, 3};
    EXPECT_EQ(SectionAvailability::fromLibrary(library({someItems, emptyGroups, none, someItems, someItems})),
              (SectionAvailability{true, false, false, true, true}));
    EXPECT_EQ(SectionAvailability::fromLibrary(library({none, someItems, someItems, none, none})),
              (SectionAvailability{false, true, true, false, false}));
    EXPECT_EQ(SectionAvailability::fromLibrary(library({emptyGroups, emptyGroups, emptyGroups, none, none})),
              SectionAvailability{});
    EXPECT_EQ(SectionAvailability::fromLibrary(ContentLibrary{}), SectionAvailability{});
}

TEST(SectionListStub, PlaceholderGroupsPerKind)
{
    EXPECT_EQ(SectionListStub::groupsFor(ContentType::liveTv),
              (QStringList{"Deportes", "Noticias", "Entretenimiento", "Películas", "Series", "Música", "Internacional",
                           "Local"}));
    EXPECT_EQ(SectionListStub::groupsFor(ContentType::movies),
              (QStringList{"Recién añadidas", "Acción", "Comedia", "Drama", "Terror", "Documentales", "Infantil"}));
    EXPECT_EQ(SectionListStub::groupsFor(ContentType::series),
              (QStringList{"Novedades", "Drama", "Comedia", "Anime", "Crímenes", "Reality"}));
    EXPECT_EQ(SectionListStub::groupsFor(ContentType::radio), (QStringList{"Pop", "Rock", "Noticias", "Latinos"}));
    EXPECT_EQ(SectionListStub::groupsFor(ContentType::games), (QStringList{"Arcade", "Puzzle", "Deportes"}));
    for (ContentType other : {ContentType::home, ContentType::search, ContentType::settings, ContentType::favorites})
        EXPECT_TRUE(SectionListStub::groupsFor(other).isEmpty());
}

// Playlists and previews as the repository and the cache would answer them.
class FakeSources : public SectionProbeSources {
public:
    PlaylistSourceList playlists;
    QHash<QString, ContentLibrary> previews;
    bool failLoad = false;
    bool failPreview = false;
    // Ids are recorded before the failure check, so an ask that ends in an exception is listed as
    // well.
    QStringList previewAskedFor;

    QCoro::Task<PlaylistSourceList> loadPlaylists() override
    {
        // The function is a coroutine, so the exception is kept in the task and comes out where
        // the task is awaited, not at the call.
        if (failLoad)
            throw std::runtime_error("store unreadable");
        // A copy: QCoro moves from an lvalue given to co_return, even from a member.
        co_return PlaylistSourceList(playlists);
    }
    // The id is taken by value so that the coroutine keeps its own copy, whatever becomes of the
    // caller's string.
    QCoro::Task<std::optional<ContentLibrary>> previewLibrary(QString playlistId) override
    {
        previewAskedFor << playlistId;
        if (failPreview)
            throw std::runtime_error("damaged cache entry");
        // No value means the playlist has no preview yet, which the probe treats differently from
        // a preview whose groups are empty.
        if (!previews.contains(playlistId))
            co_return std::nullopt;
        co_return previews.value(playlistId);
    }
};

QStringList probe(const std::shared_ptr<FakeSources> &sources)
{
    // The temporary probe lives until the end of this full expression, and waitFor returns only
    // once the task is done, so the task never outlives the probe it runs on.
    return ids(QCoro::waitFor(SectionCatalogProbe(sources).probeSections()));
}

TEST(SectionCatalogProbe, SectionsFollowTheActivePlaylistsPreview)
{
    const QStringList tail{"profile", "weather", "refresh", "settings"};
    auto sources = std::make_shared<FakeSources>();

    EXPECT_EQ(probe(sources), QStringList{"home"}) << "no playlist configured";

    // p1 has no entry in previews, so the fake answers without a value, and the four kinds that
    // can have a section are all listed.
    sources->playlists = {playlist("p1", true, true, false)};
    EXPECT_EQ(probe(sources), (QStringList{"search", "home", "live_tv", "movies", "series", "radio"} + tail))
            << "never loaded: every kind assumed";

    // Four channels, then two films behind an empty group, one empty group of series, no radio
    // groups and nine games. Only the first two lead to sections.
    sources->previews.insert(QStringLiteral("p1"), library({{4}, {0, 2}, {0}, {}, {9}}));
    EXPECT_EQ(probe(sources), (QStringList{"search", "home", "live_tv", "movies"} + tail))
            << "channels and films only; games make no section";

    // This library is there but empty, so nothing is assumed: live_tv, movies, series and radio
    // are all left out, unlike for the playlist without a preview above.
    sources->previews.insert(QStringLiteral("p1"), library({{0}, {0, 0}, {0}, {0}, {0}}));
    EXPECT_EQ(probe(sources), (QStringList{"search", "home"} + tail)) << "all groups empty";
}

TEST(SectionCatalogProbe, AnyFailureGivesTheSingleHomeList)
{
    auto sources = std::make_shared<FakeSources>();
    sources->playlists = {playlist("p1", true, true, false)};
    // A preview that fails is not taken for one that is missing: the result is home alone rather
    // than every kind.
    sources->failPreview = true;
    const AppSectionList sections = QCoro::waitFor(SectionCatalogProbe(sources).probeSections());
    ASSERT_EQ(ids(sections), QStringList{"home"});
    EXPECT_EQ(sections[0].icon, QStringLiteral("home_filled"));

    // Cleared so that the second failure can come from loading the playlists only.
    sources->failPreview = false;
    sources->failLoad = true;
    EXPECT_EQ(probe(sources), QStringList{"home"});
}

TEST(SectionCatalogProbe, ChoosesTheActivePlaylist)
{
    struct Case {
        const char *what;
        PlaylistSourceList playlists;
        QString expected; // empty: none
    };
    // In the first case a is enabled but no default, b is a protected default, and c meets all
    // three conditions; d meets them too but comes later. In the third case a is a default but
    // disabled, so it doesn't count, and c wins as the first enabled one.
    const Case cases[] = {
        {"first default, enabled, unprotected",
         {playlist("a", true, false, false), playlist("b", true, true, true), playlist("c", true, true, false),
          playlist("d", true, true, false)},
         "c"},
        {"only protected defaults: the first of them",
         {playlist("a", false, true, false), playlist("b", true, true, true), playlist("c", true, true, true)},
         "b"},
        {"no enabled default: first enabled",
         {playlist("a", false, true, false), playlist("b", false, false, false), playlist("c", true, false, false)},
         "c"},
        {"nothing enabled", {playlist("a", false, true, false)}, ""},
    };
    for (const Case &c : cases) {
        const auto chosen = SectionCatalogProbe::chooseActive(c.playlists);
        EXPECT_EQ(chosen ? chosen->id : QString(), c.expected) << c.what;
    }

    auto sources = std::make_shared<FakeSources>();
    sources->playlists = cases[0].playlists;
    // Ties the full probe to the choice tested above: it asks for the preview of c and of no other
    // playlist.
    probe(sources);
    EXPECT_EQ(sources->previewAskedFor, QStringList{"c"});
}

// A playlist parental control blocks for the active profile is never probed, not even
// as the fallback: with the default blocked, the next usable one is.
TEST(SectionCatalogProbe, LeavesBlockedPlaylistsOut)
{
    QStringList blocked{QStringLiteral("adult")};
    // The source captures blocked by reference, so the id added further down takes effect without
    // setting the source again. It must be cleared before blocked goes out of scope.
    PlaylistBlocks::setSource([&blocked] { return blocked; });
    auto sources = std::make_shared<FakeSources>();
    sources->playlists = {playlist("adult", true, true, false), playlist("kids", true, false, false)};
    probe(sources);
    EXPECT_EQ(sources->previewAskedFor, QStringList{"kids"});

    blocked << QStringLiteral("kids");
    // With both playlists blocked no candidate is left, and the list of asked previews stays as it
    // was: no preview is requested at all.
    EXPECT_EQ(probe(sources), QStringList{"home"});
    EXPECT_EQ(sources->previewAskedFor, QStringList{"kids"});
    PlaylistBlocks::setSource({});
}

} // namespace
} // namespace tesk
