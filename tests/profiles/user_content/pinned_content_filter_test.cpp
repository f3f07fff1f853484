/*
 * Checks how saved id lists are matched against loaded playlist entries and series groups, and in
 * which order the matches come back. Small helpers build entries, groups and id lists; each test
 * hands them to the static matchers together with a history list and a kind, then compares row
 * indices or series. Favourites and my-list results follow the order of the entries, history
 * results follow the history list, and the recent kind yields nothing here.
 */
#include "profiles/user_content/pinned_content_filter.h"

#include "content/history/entry_ids.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// The group carries outer spaces and a capital, so a key such as "series:drama:solo" matches only
// if the group is trimmed and lower-cased first.
M3UEntry entry(const char *url, const char *name, ContentSection section = ContentSection::movies, const char *id = "")
{
    M3UEntry e;
    e.url = QString::fromUtf8(url);
    e.name = QString::fromUtf8(name);
    e.id = QString::fromUtf8(id);
    e.group = QStringLiteral(" Drama ");
    e.section = section;
    return e;
}

SeriesGroup series(const char *title, const char *group)
{
    SeriesGroup s;
    s.title = QString::fromUtf8(title);
    s.group = QString::fromUtf8(group);
    return s;
}

QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

} // namespace

TEST(PinnedContentFilterTest, FavouritesMatchByAddressContentIdOrSeriesKeyInEntryOrder)
{
    M3UEntry episode = entry("http://e1", "Dark S01E01", ContentSection::series);
    // Title " Dark " and group " Drama " give the key "series:drama:dark"; the episode's own name
    // "Dark S01E01" does not enter it.
    episode.seriesTitle = QStringLiteral(" Dark ");
    const M3UEntryList entries{
        entry("http://a", "A"),
        entry("http://other", "Matrix", ContentSection::movies, "tmdb-603"),
        episode,
        entry("http://e2", "Solo", ContentSection::series), // no series title: its own name
        entry("http://z", "Z"),
    };
    // Entry 0 matches by address, entry 1 because "tmdb-603" is compared as "tmdb_603", entries 2
    // and 3 by series key. The list names them in another order, so the ascending result comes
    // from the entries.
    const auto found = PinnedContentFilter::matchM3uIndicesSync(
        entries, {}, PinnedKind::myList, list({"tmdb_603", "series:drama:solo", "http://a", "series:drama:dark"}));
    EXPECT_EQ(found, (QList<qsizetype>{0, 1, 2, 3}));
    const auto excluded = PinnedContentFilter::matchM3uIndicesSync(
        entries, {}, PinnedKind::favorites, list({"http://a", "http://z"}),
        [](const M3UEntry &e) { return e.url != QStringLiteral("http://a"); });
    EXPECT_EQ(excluded, (QList<qsizetype>{4}));
}

TEST(PinnedContentFilterTest, EmptyListRecentKindAndCaseSensitiveIdsGiveNothing)
{
    int calls = 0;
    const M3UEntryList entries{entry("http://a", "A", ContentSection::series)};
    const auto counting = [&calls](const M3UEntry &) { return ++calls > 0; };
    // The history does name the entry, so this also shows that an empty favourites list does not
    // fall back to the history.
    EXPECT_TRUE(PinnedContentFilter::matchM3uIndicesSync(entries, list({"http://a"}), PinnedKind::favorites, {}, counting).isEmpty());
    EXPECT_EQ(calls, 0); // nothing scanned
    EXPECT_TRUE(PinnedContentFilter::matchM3uIndicesSync(entries, list({"http://a"}), PinnedKind::recent, list({"http://a"})).isEmpty());
    // The entry's key is "series:drama:a". Saved ids are compared as they are, so the capitals in
    // this one keep it from matching.
    EXPECT_TRUE(PinnedContentFilter::matchM3uIndicesSync(entries, {}, PinnedKind::myList, list({"series:Drama:A"})).isEmpty());
}

TEST(PinnedContentFilterTest, HistoryFollowsHistoryOrderAndListsEachEntryOnce)
{
    const M3UEntryList entries{
        entry("http://a", "Alpha", ContentSection::movies, "tmdb-1"),
        entry("http://b", "Beta"),
        entry("http://a2", "Alpha again", ContentSection::movies, "tmdb-1"),
    };
    // "http://a" and "tmdb_1" both name entry 0: it comes once, at the first id naming it.
    const auto found = PinnedContentFilter::matchM3uIndicesSync(entries, list({"http://b", "", "http://a", "tmdb_1", "gone"}),
                                                                PinnedKind::history, {});
    EXPECT_EQ(found, (QList<qsizetype>{1, 0, 2}));
}

TEST(PinnedContentFilterTest, SeriesRowsByIdInListOrHistoryOrder)
{
    // The last two differ only in the spelling of their group and so share the id
    // "series:drama:lost".
    const QList<SeriesGroup> all{series(" Dark ", "Drama"), series("Lost", "Drama"), series("Lost", "drama ")};
    EXPECT_EQ(PinnedContentFilter::seriesId(all[0]), QStringLiteral("series:drama:dark"));
    // Unlike the history, favourites keep both series that share the id.
    const auto favorites = PinnedContentFilter::matchSeriesSync(all, {}, {}, PinnedKind::favorites, list({"series:drama:lost"}));
    EXPECT_EQ(favorites.size(), 2);
    // A later series with the same id replaces the earlier one in the history.
    const auto history = PinnedContentFilter::matchSeriesSync(all, list({"series:drama:lost", "series:drama:dark"}), {},
                                                              PinnedKind::history, {});
    ASSERT_EQ(history.size(), 2);
    // This spelling of the group identifies the third series, the later of the two.
    EXPECT_EQ(history[0].group, QStringLiteral("drama "));
    EXPECT_EQ(history[1].title, QStringLiteral(" Dark "));
    EXPECT_TRUE(PinnedContentFilter::matchSeriesSync(all, list({"series:drama:dark"}), {}, PinnedKind::recent, list({"x"})).isEmpty());
}

// The lists keep a panel's channels by their list id (no credentials); the rows still
// find the full addresses of the loaded entries.
TEST(PinnedContentFilterTest, ListIdsWithoutCredentialsFindTheFullAddresses)
{
    const QString panel = QStringLiteral("http://panel.test:8080/live/tesk_user/Pw-Secret/");
    M3UEntryList entries;
    for (int i = 0; i < 3; ++i) {
        M3UEntry channel;
        channel.url = panel + QString::number(100 + i) + QStringLiteral(".ts");
        channel.name = QStringLiteral("Canal %1").arg(i);
        channel.section = ContentSection::live;
        entries << channel;
    }
    const QString listed = userListId(entries[2].url);
    EXPECT_FALSE(listed.contains(QStringLiteral("Pw-Secret")));
    // The listed id lacks the password and so differs from the entry's address; a plain comparison
    // of the two would find nothing.
    EXPECT_EQ(PinnedContentFilter::matchM3uIndicesSync(entries, {}, PinnedKind::favorites, {listed}),
              QList<qsizetype>{2});
    EXPECT_EQ(PinnedContentFilter::matchM3uIndicesSync(entries, {userListId(entries[1].url), listed},
                                                       PinnedKind::history, {}),
              (QList<qsizetype>{1, 2}));
}
