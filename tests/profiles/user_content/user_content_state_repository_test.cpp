/*
 * Drives the repository of a user's own list and history against preferences belonging to each
 * test: order and size limits, scoped keys, change signals, failed reads and merging of remote
 * data. A test first loads the lists with load() or setScope(), then changes them and compares the
 * lists in memory with those stored. Stored keys end in the profile prefix and scope, so the tests
 * can also look at the keys of a scope that is not active.
 */
#include "profiles/user_content/user_content_state_repository.h"

#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tesk;
using tesk::testing::wait;

namespace {

QStringList ids(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

// The repository holds a pointer to the store inside prefs. Members are built in order and
// destroyed in reverse, so prefs must stay declared first.
struct UserContentTest : ::testing::Test {
    tesk::testing::ScopedPreferences prefs;
    UserContentStateRepository repository{&prefs.store()};

    // A missing key reads as the single item "<absent>", which keeps it apart from a list stored
    // empty.
    QStringList storedList(const QString &key) { return prefs->getStringList(key).value_or(QStringList{QStringLiteral("<absent>")}); }
};

} // namespace

TEST_F(UserContentTest, HistoryKeepsFiftyMostRecentFirstWithoutDuplicates)
{
    wait(repository.load());
    // The 51st add pushes out "1", leaving "51" down to "2".
    for (int i = 1; i <= 51; ++i)
        wait(repository.addToHistory(QString::number(i)));
    ASSERT_EQ(repository.history().size(), 50);
    EXPECT_EQ(repository.history().first(), QStringLiteral("51"));
    EXPECT_EQ(repository.history().last(), QStringLiteral("2"));
    // "30" is already in the list, so adding it again brings it to the front and the size stays
    // 50.
    wait(repository.addToHistory(QStringLiteral("30")));
    EXPECT_EQ(repository.history().size(), 50);
    EXPECT_EQ(repository.history().first(), QStringLiteral("30"));
    EXPECT_EQ(storedList(QStringLiteral("tesk.user.history")), repository.history());
    wait(repository.removeFromHistory(QStringLiteral("30")));
    EXPECT_FALSE(repository.isInHistory(QStringLiteral("30")));
}

TEST_F(UserContentTest, ToggleTwiceRestoresTheListWhichHasNoLimit)
{
    wait(repository.load());
    // 120 items are well past the history's limit of 50, so a limit shared by both lists would
    // show here.
    for (int i = 0; i < 120; ++i)
        wait(repository.toggleMyList(QString::number(i)));
    EXPECT_EQ(repository.myList().size(), 120);
    EXPECT_EQ(repository.myList().first(), QStringLiteral("119"));
    const QStringList before = repository.myList();
    // The first toggle puts "new" in and the second takes it out. The comparison with the earlier
    // list covers the order as well as the members.
    wait(repository.toggleMyList(QStringLiteral("new")));
    wait(repository.toggleMyList(QStringLiteral("new")));
    EXPECT_EQ(repository.myList(), before);
    EXPECT_EQ(storedList(QStringLiteral("tesk.user.my_list")), before);
}

TEST_F(UserContentTest, ScopedKeysAndOneMigrationForTheDefaultProfileOnly)
{
    prefs->setStringList(QStringLiteral("tesk.user.my_list"), ids({"a"}));
    prefs->setStringList(QStringLiteral("tesk.user.history"), ids({"h"}));
    wait(repository.load());
    EXPECT_EQ(repository.myList(), ids({"a"}));

    // The first scope of the default profile receives copies of both unscoped lists, and the flag
    // records that this has been done.
    wait(repository.setScope(QStringLiteral("p1")));
    EXPECT_EQ(repository.myList(), ids({"a"}));
    EXPECT_EQ(storedList(QStringLiteral("tesk.user.my_list.p1")), ids({"a"}));
    EXPECT_EQ(storedList(QStringLiteral("tesk.user.history.p1")), ids({"h"}));
    EXPECT_EQ(prefs->getBool(QStringLiteral("tesk.user.scope_migrated"), false), true);
    EXPECT_EQ(storedList(QStringLiteral("tesk.user.my_list")), ids({"a"})); // left in place

    // The ids are sorted before joining, so "b", "a" gives "multi:a+b" and the order of selection
    // does not lead to a different key. The flag is already set, so this scope starts empty.
    wait(repository.setScope(UserContentStateRepository::multiScope(ids({"b", "a"}))));
    EXPECT_EQ(repository.scope(), QStringLiteral("multi:a+b"));
    EXPECT_TRUE(repository.myList().isEmpty());
    wait(repository.toggleMyList(QStringLiteral("m")));
    EXPECT_EQ(storedList(QStringLiteral("tesk.user.my_list.multi:a+b")), ids({"m"}));

    // A non-default profile never migrates, also on a fresh installation.
    prefs->remove(QStringLiteral("tesk.user.scope_migrated"));
    // The unscoped lists still hold "a" and "h" and the flag is gone, so only the prefix is left
    // to stop a copy.
    wait(repository.setProfilePrefix(QStringLiteral("pf7|")));
    wait(repository.setScope(QStringLiteral("p2")));
    EXPECT_TRUE(repository.myList().isEmpty());
    wait(repository.addToHistory(QStringLiteral("x")));
    EXPECT_EQ(storedList(QStringLiteral("tesk.user.history.pf7|p2")), ids({"x"}));
    // Adding to the history writes the history key alone; the untouched list gets no key of its
    // own.
    EXPECT_FALSE(prefs->contains(QStringLiteral("tesk.user.my_list.pf7|p2")));
}

TEST_F(UserContentTest, SameScopeWhileLoadedDoesNothing)
{
    // setScope() also loads, so the repeated call below meets a scope that is already loaded.
    wait(repository.setScope(QStringLiteral("p1")));
    QSignalSpy spy(&repository, &UserContentStateRepository::changed);
    wait(repository.setScope(QStringLiteral("p1")));
    // The empty prefix is the one already in use, so this is no change either.
    wait(repository.setProfilePrefix(QString()));
    EXPECT_EQ(spy.count(), 0);
    wait(repository.setScope(QStringLiteral("p2")));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(UserContentTest, AListenerSwitchingScopeInsideTheNotificationCannotMoveTheWrite)
{
    wait(repository.setScope(QStringLiteral("p1")));
    prefs->setStringList(QStringLiteral("tesk.user.my_list.p2"), ids({"theirs"}));
    bool switched = false;
    QObject::connect(&repository, &UserContentStateRepository::changed, [this, &switched] {
        // Switching scope emits changed() again, so without this flag, set before the switch, the
        // listener would call itself.
        if (switched)
            return;
        switched = true;
        // Blocks until the switch is complete, so toggleMyList() resumes with p2 already the
        // active scope.
        tesk::testing::waitFor(repository.setScope(QStringLiteral("p2")));
    });
    // The change was made in p1 and must be stored under p1's key, even though the listener moves
    // the repository to p2 during the call. A key worked out after the signal would overwrite
    // "theirs".
    wait(repository.toggleMyList(QStringLiteral("mine")));
    EXPECT_EQ(storedList(QStringLiteral("tesk.user.my_list.p1")), ids({"mine"}));
    EXPECT_EQ(storedList(QStringLiteral("tesk.user.my_list.p2")), ids({"theirs"}));
    EXPECT_EQ(repository.myList(), ids({"theirs"}));
}

TEST_F(UserContentTest, AChangeAfterAFailedReadIsDroppedAndNoOtherScopeIsTouched)
{
    wait(repository.setScope(QStringLiteral("p1")));
    wait(repository.toggleMyList(QStringLiteral("one")));
    // An integer under a list key makes the read of p2 fail.
    prefs->setInt(QStringLiteral("tesk.user.my_list.p2"), 5); // not a list
    wait(repository.setScope(QStringLiteral("p2")));
    EXPECT_FALSE(repository.isLoaded());
    EXPECT_TRUE(repository.myList().isEmpty()); // the old scope's list is not shown here
    // With nothing loaded the toggle is dropped; writing it would replace the unreadable value
    // with a list holding only "two".
    wait(repository.toggleMyList(QStringLiteral("two")));
    EXPECT_EQ(prefs->getInt(QStringLiteral("tesk.user.my_list.p2"), 0), 5);
    EXPECT_EQ(storedList(QStringLiteral("tesk.user.my_list.p1")), ids({"one"}));
    EXPECT_FALSE(prefs->contains(QStringLiteral("tesk.user.history.p2")));
}

TEST_F(UserContentTest, ApplyRemoteAppendsMissingIdsOnlyAndRejectsNonText)
{
    wait(repository.setScope(QStringLiteral("p1")));
    wait(repository.toggleMyList(QStringLiteral("a")));
    wait(repository.addToHistory(QStringLiteral("h")));
    QSignalSpy spy(&repository, &UserContentStateRepository::changed);
    // Its own export holds no id that is missing, so nothing changes and no signal is sent.
    wait(repository.applyRemote(repository.exportPayload()));
    EXPECT_EQ(spy.count(), 0);
    // The text is compared exactly, so the order of the keys counts too.
    EXPECT_EQ(repository.exportPayload().dump(), R"({"myList":["a"],"history":["h"]})");

    // The local "a" keeps its place and the repeated one is skipped; "b" and "c" follow in remote
    // order.
    Json remote = Json::parse(R"({"myList":["b","a","c"]})");
    Json history = Json::array();
    // With the local "h" this makes 61 ids for 50 places. Remote ids are appended, so the limit
    // cuts them and "h" stays first.
    for (int i = 0; i < 60; ++i)
        history.push_back(std::to_string(i));
    remote["history"] = history;
    wait(repository.applyRemote(remote));
    EXPECT_EQ(repository.myList(), ids({"a", "b", "c"}));
    EXPECT_EQ(repository.history().size(), 50);
    EXPECT_EQ(repository.history().first(), QStringLiteral("h"));
    EXPECT_EQ(storedList(QStringLiteral("tesk.user.my_list.p1")), ids({"a", "b", "c"}));
    // The valid "x" stands before the number, so the whole list has to be checked before any id is
    // taken over.
    EXPECT_THROW(wait(repository.applyRemote(Json::parse(R"({"myList":["x",3]})"))), std::runtime_error);
    EXPECT_FALSE(repository.isInMyList(QStringLiteral("x")));
}
