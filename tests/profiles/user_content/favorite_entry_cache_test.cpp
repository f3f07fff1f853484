/*
 * Exercises the cache that keeps whole favourite entries, so that they can be listed without a
 * playlist. It stores them as JSON strings in the preferences, one list per scope, and takes the
 * scope from the UserContentStateRepository. That repository also holds the my-list ids which
 * decide what entriesFor() returns. Tests change the cache or the repository and then read the raw
 * preference, since the stored form and the moments of writing matter as much as the answers.
 */
#include "profiles/user_content/favorite_entry_cache.h"
#include "profiles/user_content/favorite_toggle.h"

#include "support/log_capture.h"
#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::wait;

namespace {

// The name is built from the address, so anything in the address also ends up in the name.
M3UEntry channel(const QString &url, ContentSection section = ContentSection::live)
{
    M3UEntry entry;
    entry.name = QStringLiteral("Canal ") + url;
    entry.url = url;
    entry.group = QStringLiteral("Noticias");
    entry.section = section;
    return entry;
}

// Keeps the order, so comparing the result checks positions as well as content.
QStringList urls(const M3UEntryList &entries)
{
    QStringList list;
    for (const M3UEntry &entry : entries)
        list.append(entry.url);
    return list;
}

// The repository and the cache both point into the preferences, and the cache also points at the
// repository, so this order must stay.
struct FavoriteEntryCacheTest : ::testing::Test {
    tesk::testing::ScopedPreferences prefs;
    UserContentStateRepository lists{&prefs.store()};
    FavoriteEntryCache cache{&prefs.store(), &lists};

    // Every test starts in scope p1, which is why the stored keys end in ".p1".
    void SetUp() override { wait(lists.setScope(QStringLiteral("p1"))); }
    // The marker tells a key without a list from one that holds an empty list.
    QStringList stored(const char *key) { return prefs->getStringList(QString::fromUtf8(key)).value_or(QStringList{QStringLiteral("<absent>")}); }
};

} // namespace

TEST_F(FavoriteEntryCacheTest, StoredFormIsCompactInFixedKeyOrderWithOptionalIdAndLogo)
{
    wait(cache.load());
    M3UEntry full = channel(QStringLiteral("http://a/1.ts?"));
    full.id = QStringLiteral("a.es");
    full.logo = QStringLiteral("http://logo");
    wait(cache.add(full));
    wait(cache.add(channel(QStringLiteral("http://b/2.ts?"), ContentSection::radio)));
    // Keys come as n, u, g, s, then i and l only when set. That order is not alphabetical, so a
    // QJsonObject, which sorts its keys, could not write it. Live is stored as 0 and radio as 3.
    EXPECT_EQ(stored("tesk.user.fav_entries.p1"),
              (QStringList{QStringLiteral(R"({"n":"Canal http://a/1.ts?","u":"http://a/1.ts?","g":"Noticias","s":0,"i":"a.es","l":"http://logo"})"),
                           QStringLiteral(R"({"n":"Canal http://b/2.ts?","u":"http://b/2.ts?","g":"Noticias","s":3})")}));
}

TEST_F(FavoriteEntryCacheTest, ReAddMovesToTheEndAndTheOldestGoBeyondFourHundred)
{
    wait(cache.load());
    for (int i = 0; i < 400; ++i)
        wait(cache.add(channel(QString::number(i))));
    // The list is full with 0 to 399. Adding 0 again moves it to the end, giving 1, 2, ..., 399,
    // 0, still 400 entries.
    wait(cache.add(channel(QStringLiteral("0"))));
    EXPECT_EQ(cache.entries().size(), 400);
    EXPECT_EQ(cache.entries().last().url, QStringLiteral("0"));
    // One entry too many: the oldest, now 1, is dropped, and 2 becomes the first.
    wait(cache.add(channel(QStringLiteral("new"))));
    EXPECT_EQ(cache.entries().size(), 400);
    EXPECT_EQ(cache.entries().first().url, QStringLiteral("2"));
    EXPECT_EQ(stored("tesk.user.fav_entries.p1").size(), 400);
}

TEST_F(FavoriteEntryCacheTest, ReplaceSectionWritesOnlyWhenAddressesOrOrderChange)
{
    wait(cache.add(channel(QStringLiteral("r"), ContentSection::radio)));
    // Only the live entries are replaced; the radio entry keeps its place in front.
    wait(cache.replaceSection(ContentSection::live, {channel(QStringLiteral("x")), channel(QStringLiteral("y"))}));
    EXPECT_EQ(urls(cache.entries()), (QStringList{QStringLiteral("r"), QStringLiteral("x"), QStringLiteral("y")}));
    // Put in the preferences behind the cache's back, so any write by the cache would wipe it out.
    prefs->setStringList(QStringLiteral("tesk.user.fav_entries.p1"), {QStringLiteral("marker")});
    wait(cache.replaceSection(ContentSection::live, {channel(QStringLiteral("x")), channel(QStringLiteral("y"))}));
    EXPECT_EQ(stored("tesk.user.fav_entries.p1"), QStringList{QStringLiteral("marker")});
    // The same addresses in another order do count as a change. The whole list is written from
    // memory: r, y, x.
    wait(cache.replaceSection(ContentSection::live, {channel(QStringLiteral("y")), channel(QStringLiteral("x"))}));
    EXPECT_EQ(stored("tesk.user.fav_entries.p1").size(), 3);
}

TEST_F(FavoriteEntryCacheTest, UndecodableAndOutOfRangeElementsAreSkipped)
{
    // Only B survives: A has a section number out of range, the second element is not JSON, and C
    // has no section. A bad element is skipped without losing the rest.
    prefs->setStringList(QStringLiteral("tesk.user.fav_entries.p1"),
                         {QStringLiteral(R"({"n":"A","u":"a","g":"","s":7})"), QStringLiteral("not json"),
                          QStringLiteral(R"({"n":"B","u":"b","g":"G","s":4})"), QStringLiteral(R"({"n":"C","u":"c"})")});
    wait(cache.load());
    ASSERT_EQ(cache.entries().size(), 1);
    EXPECT_EQ(cache.entries()[0].section, ContentSection::channels247);
    // Neither the index nor the series title is part of the stored form, so a decoded entry has -1
    // and no title.
    EXPECT_EQ(cache.entries()[0].index, -1);
    EXPECT_FALSE(cache.entries()[0].seriesTitle.has_value());
}

TEST_F(FavoriteEntryCacheTest, FollowsTheScopeAndAnswersByAddressOrContentId)
{
    wait(cache.add(channel(QStringLiteral("http://p1/1.ts?"))));
    M3UEntry film = channel(QStringLiteral("http://film/f.mkv?"), ContentSection::movies);
    film.id = QStringLiteral("tmdb-603");
    wait(cache.add(film));
    // The list holds the content id, not the address. The film still matches because its own id,
    // tmdb-603, gives tmdb_603.
    wait(lists.toggleMyList(QStringLiteral("tmdb_603")));
    EXPECT_EQ(urls(cache.entriesFor(ContentSection::movies)), QStringList{QStringLiteral("http://film/f.mkv?")});
    // The live channel is cached, but neither its address nor its content id is in the list, so it
    // is not returned.
    EXPECT_TRUE(cache.entriesFor(ContentSection::live).isEmpty());

    // The prefix goes in front of the scope, so the key now ends in "pf9|p1". The cache follows
    // without being told, and the two entries under p1 stay as they were.
    wait(lists.setProfilePrefix(QStringLiteral("pf9|")));
    wait(cache.add(channel(QStringLiteral("http://other/2.ts?"))));
    EXPECT_EQ(urls(cache.entries()), QStringList{QStringLiteral("http://other/2.ts?")});
    EXPECT_EQ(stored("tesk.user.fav_entries.pf9|p1").size(), 1);
    EXPECT_EQ(stored("tesk.user.fav_entries.p1").size(), 2);
}

TEST_F(FavoriteEntryCacheTest, AChangeOnAnUnreadableScopeIsDropped)
{
    wait(cache.add(channel(QStringLiteral("http://p1"))));
    // A number where a list belongs makes this scope unreadable for the cache.
    prefs->setInt(QStringLiteral("tesk.user.fav_entries.p2"), 3);
    wait(lists.setScope(QStringLiteral("p2")));
    // Dropped rather than written: saving would replace a value the cache could not read, and the
    // channel must not land in p1 either.
    wait(cache.add(channel(QStringLiteral("http://p2"))));
    EXPECT_EQ(prefs->getInt(QStringLiteral("tesk.user.fav_entries.p2"), 0), 3);
    EXPECT_EQ(stored("tesk.user.fav_entries.p1").size(), 1);
}

// A panel's channel is kept by an address without the panel's user name and password:
// the lists are stored in the preferences and synced. Lists stored by earlier versions
// with full addresses are rewritten once and still answer for the channel.
TEST_F(FavoriteEntryCacheTest, NoPreferenceValueHoldsAPanelPassword)
{
    const QString password = QStringLiteral("Pz9-Panel-Secret");
    const QString address = QStringLiteral("http://panel.test:8080/live/tesk_user/") + password + QStringLiteral("/123.ts");
    // Goes through every preference, list or plain string, and returns the keys whose value
    // contains the password in any of its encoded forms. Returning the keys makes a failed
    // comparison name the place.
    const auto leaks = [this, &password] {
        QStringList found;
        for (const QString &key : prefs->keys(QString())) {
            const QString value = prefs->getStringList(key).value_or(QStringList{prefs->getString(key, QString())}).join(u'\n');
            for (const QString &form : tesk::testing::LogCapture::encodedForms(password))
                if (value.contains(form))
                    found << key;
        }
        return found;
    };

    M3UEntry panelChannel = channel(address);
    // Replaces the name made by channel(), which would contain the address and with it the
    // password.
    panelChannel.name = QStringLiteral("Canal 123");
    // The favourite toggle every screen uses: on, then off again.
    EXPECT_TRUE(wait(toggleFavoriteEntry(panelChannel, lists, cache)));
    wait(lists.addToHistory(address));
    EXPECT_EQ(leaks(), QStringList());
    // The lookups take the full address although only the reduced one is stored, so callers need
    // not know about the reduction.
    EXPECT_TRUE(lists.isInMyList(address));
    EXPECT_TRUE(lists.isInHistory(address));
    EXPECT_EQ(cache.entriesFor(ContentSection::live).size(), 1);
    // The second toggle returns false and has to find the stored entry from the full address, or
    // the favourite could not be removed.
    EXPECT_FALSE(wait(toggleFavoriteEntry(panelChannel, lists, cache)));
    EXPECT_FALSE(lists.isInMyList(address));
    EXPECT_TRUE(lists.myList().isEmpty());
    EXPECT_TRUE(cache.entries().isEmpty());

    // Stored by an earlier version under another scope: rewritten when that scope loads.
    prefs->setStringList(QStringLiteral("tesk.user.my_list.p2"), {address});
    // These two differ only in their query, and both reduce to the same stored address, so one
    // history entry remains.
    prefs->setStringList(QStringLiteral("tesk.user.history.p2"), {address, address + QStringLiteral("?token=T1")});
    prefs->setStringList(QStringLiteral("tesk.user.fav_entries.p2"), {FavoriteEntryCache::encode(panelChannel)});
    wait(lists.setScope(QStringLiteral("p2")));
    // The lists and the cache keep separate preferences, so both are loaded before looking for the
    // password again.
    wait(cache.load());
    EXPECT_EQ(leaks(), QStringList());
    EXPECT_TRUE(lists.isInMyList(address));
    EXPECT_EQ(lists.history().size(), 1) << "one channel, one history entry";
    EXPECT_EQ(cache.entriesFor(ContentSection::live).size(), 1);
}
