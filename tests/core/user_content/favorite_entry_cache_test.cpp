/*
 * Checks FavoriteEntryCache, which keeps playlist entries as a list of JSON strings in the
 * preferences, one list for each scope. The scope comes from a UserContentStateRepository on the
 * same store, and the fixture sets it to "p1" before each test, so the entries land under
 * "tesk.user.fav_entries.p1". The tests change entries through the cache and read the raw stored
 * list, or write to that key behind the cache's back to see what it reads and when it writes. Each
 * coroutine call is run to its end before the next step.
 */
#include "core/user_content/favorite_entry_cache.h"

#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// Lets plain test code call a coroutine and get its result. The task is moved because it cannot be
// copied.
template <typename T>
T run(QCoro::Task<T> task)
{
    return tesk::testing::waitFor(std::move(task));
}

// Leaves the id and logo unset, so a test that needs them sets them itself. The name follows the
// address: "x" gives "Canal x".
M3UEntry channel(const QString &url, ContentSection section = ContentSection::live)
{
    M3UEntry entry;
    entry.name = QStringLiteral("Canal ") + url;
    entry.url = url;
    entry.group = QStringLiteral("Noticias");
    entry.section = section;
    return entry;
}

// Keeps the order, so comparing the result checks the sequence as well as the content.
QStringList urls(const M3UEntryList &entries)
{
    QStringList list;
    for (const M3UEntry &entry : entries)
        list.append(entry.url);
    return list;
}

// The store comes first because the repository and the cache hold pointers to it, and the cache
// one to the repository; members are destroyed in reverse order.
struct FavoriteEntryCacheTest : ::testing::Test {
    tesk::testing::ScopedPreferences prefs;
    UserContentStateRepository lists{&prefs.store()};
    FavoriteEntryCache cache{&prefs.store(), &lists};

    void SetUp() override { run(lists.setScope(QStringLiteral("p1"))); }
    // Reads the raw list past the cache. The "<absent>" element tells a missing key from an empty
    // list in a comparison.
    QStringList stored(const char *key) { return prefs->getStringList(QString::fromUtf8(key)).value_or(QStringList{QStringLiteral("<absent>")}); }
};

} // namespace

TEST_F(FavoriteEntryCacheTest, StoredFormIsCompactInFixedKeyOrderWithOptionalIdAndLogo)
{
    run(cache.load());
    M3UEntry full = channel(QStringLiteral("http://a"));
    full.id = QStringLiteral("a.es");
    full.logo = QStringLiteral("http://logo");
    run(cache.add(full));
    run(cache.add(channel(QStringLiteral("http://b"), ContentSection::radio)));
    // The section is stored as a number, 0 for live and 3 for radio. The second entry has no id or
    // logo, so "i" and "l" are left out rather than written empty.
    EXPECT_EQ(stored("tesk.user.fav_entries.p1"),
              (QStringList{QStringLiteral(R"({"n":"Canal http://a","u":"http://a","g":"Noticias","s":0,"i":"a.es","l":"http://logo"})"),
                           QStringLiteral(R"({"n":"Canal http://b","u":"http://b","g":"Noticias","s":3})")}));
}

TEST_F(FavoriteEntryCacheTest, ReAddMovesToTheEndAndTheOldestGoBeyondFourHundred)
{
    run(cache.load());
    for (int i = 0; i < 400; ++i)
        run(cache.add(channel(QString::number(i))));
    // Adding "0" again moves it behind "399" and leaves 400 entries, with "1" now the oldest.
    // Adding "new" would make 401, so "1" is dropped and "2" comes first.
    run(cache.add(channel(QStringLiteral("0"))));
    EXPECT_EQ(cache.entries().size(), 400);
    EXPECT_EQ(cache.entries().last().url, QStringLiteral("0"));
    run(cache.add(channel(QStringLiteral("new"))));
    EXPECT_EQ(cache.entries().size(), 400);
    EXPECT_EQ(cache.entries().first().url, QStringLiteral("2"));
    EXPECT_EQ(stored("tesk.user.fav_entries.p1").size(), 400);
}

TEST_F(FavoriteEntryCacheTest, ReplaceSectionWritesOnlyWhenAddressesOrOrderChange)
{
    run(cache.add(channel(QStringLiteral("r"), ContentSection::radio)));
    run(cache.replaceSection(ContentSection::live, {channel(QStringLiteral("x")), channel(QStringLiteral("y"))}));
    EXPECT_EQ(urls(cache.entries()), (QStringList{QStringLiteral("r"), QStringLiteral("x"), QStringLiteral("y")}));
    // Overwrites the stored list without telling the cache. If the marker is still there after the
    // next call, nothing was written.
    prefs->setStringList(QStringLiteral("tesk.user.fav_entries.p1"), {QStringLiteral("marker")});
    run(cache.replaceSection(ContentSection::live, {channel(QStringLiteral("x")), channel(QStringLiteral("y"))}));
    EXPECT_EQ(stored("tesk.user.fav_entries.p1"), QStringList{QStringLiteral("marker")});
    // The same two addresses in the other order count as a change, so the marker gives way to the
    // radio entry and the two live ones.
    run(cache.replaceSection(ContentSection::live, {channel(QStringLiteral("y")), channel(QStringLiteral("x"))}));
    EXPECT_EQ(stored("tesk.user.fav_entries.p1").size(), 3);
}

TEST_F(FavoriteEntryCacheTest, UndecodableAndOutOfRangeElementsAreSkipped)
{
    // Only B is kept: section 7 is out of range, the second element is not JSON, and C has neither
    // a group nor a section.
    prefs->setStringList(QStringLiteral("tesk.user.fav_entries.p1"),
                         {QStringLiteral(R"({"n":"A","u":"a","g":"","s":7})"), QStringLiteral("not json"),
                          QStringLiteral(R"({"n":"B","u":"b","g":"G","s":4})"), QStringLiteral(R"({"n":"C","u":"c"})")});
    run(cache.load());
    ASSERT_EQ(cache.entries().size(), 1);
    EXPECT_EQ(cache.entries()[0].section, ContentSection::channels247);
    // The index and series title are not part of the stored form, so they come back as their
    // defaults.
    EXPECT_EQ(cache.entries()[0].index, -1);
    EXPECT_FALSE(cache.entries()[0].seriesTitle.has_value());
}

TEST_F(FavoriteEntryCacheTest, FollowsTheScopeAndAnswersByAddressOrContentId)
{
    run(cache.add(channel(QStringLiteral("http://p1"))));
    M3UEntry film = channel(QStringLiteral("http://film"), ContentSection::movies);
    film.id = QStringLiteral("tmdb-603");
    run(cache.add(film));
    // The list holds the id with an underscore and the entry has it with a hyphen, yet the two
    // must match. The live entry is cached too, but no list names it, so entriesFor() leaves it
    // out.
    run(lists.toggleMyList(QStringLiteral("tmdb_603")));
    EXPECT_EQ(urls(cache.entriesFor(ContentSection::movies)), QStringList{QStringLiteral("http://film")});
    EXPECT_TRUE(cache.entriesFor(ContentSection::live).isEmpty());

    // The prefix goes in front of the scope, giving the key ending "pf9|p1". The cache starts
    // empty there, and the two entries under "p1" stay as they were.
    run(lists.setProfilePrefix(QStringLiteral("pf9|")));
    run(cache.add(channel(QStringLiteral("http://other"))));
    EXPECT_EQ(urls(cache.entries()), QStringList{QStringLiteral("http://other")});
    EXPECT_EQ(stored("tesk.user.fav_entries.pf9|p1").size(), 1);
    EXPECT_EQ(stored("tesk.user.fav_entries.p1").size(), 2);
}

TEST_F(FavoriteEntryCacheTest, AChangeOnAnUnreadableScopeIsDropped)
{
    run(cache.add(channel(QStringLiteral("http://p1"))));
    // A number where a string list belongs makes this scope unreadable. The add must neither
    // overwrite it nor end up in the list of "p1".
    prefs->setInt(QStringLiteral("tesk.user.fav_entries.p2"), 3);
    run(lists.setScope(QStringLiteral("p2")));
    run(cache.add(channel(QStringLiteral("http://p2"))));
    EXPECT_EQ(prefs->getInt(QStringLiteral("tesk.user.fav_entries.p2"), 0), 3);
    EXPECT_EQ(stored("tesk.user.fav_entries.p1").size(), 1);
}
