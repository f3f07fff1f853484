#include "profiles/user_content/query_less_id_recovery.h"

#include "profiles/user_content/user_content_state_repository.h"
#include "playlist/index/lazy_playlist_index.h"
#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

QStringList texts(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

} // namespace

// Ids stored with their whole query emptied get it back only where the current list
// names exactly one address for them.
TEST(QueryLessIdRecovery, RecoversOnlyIdsOneAddressOfTheListGives)
{
    QueryLessIdRecovery recovery(texts({
        "http://tv.example/play.php?",           // several channels give it: stays
        "http://tv.example/news.php?",           // one channel gives it
        "http://radio.example/station/0.mp3?",   // an address without a query
        "http://gone.example/old.ts?",           // not in the list: stays
        "http://tv.example/exact.php?",          // an address of the list as it is: stays
        "movie_the matrix",                      // not an address
    }));
    ASSERT_FALSE(recovery.isEmpty());
    for (const QString &address : texts({"http://tv.example/play.php?ch=1", "http://tv.example/play.php?ch=2",
                                          "http://tv.example/news.php?ch=9&q=hd", "http://radio.example/station/0.mp3",
                                          "http://tv.example/exact.php?", "http://tv.example/exact.php?x=1",
                                          "http://other.example/unrelated.ts"}))
        recovery.see(address);
    const QHash<QString, QString> recovered = recovery.recovered();
    EXPECT_EQ(recovered.size(), 2);
    EXPECT_EQ(recovered.value(QStringLiteral("http://tv.example/news.php?")),
              QStringLiteral("http://tv.example/news.php?ch=9&q=hd"));
    EXPECT_EQ(recovered.value(QStringLiteral("http://radio.example/station/0.mp3?")),
              QStringLiteral("http://radio.example/station/0.mp3"));

    EXPECT_TRUE(QueryLessIdRecovery(texts({"movie_x", "http://h/full.php?ch=1"})).isEmpty());
}

// The running program: the user's lists follow the index once its sections show the
// addresses; both lists are rewritten in place, in their order.
TEST(QueryLessIdRecovery, TheListsFollowTheLoadedIndex)
{
    tesk::testing::ScopedPreferences prefs;
    prefs->setStringList(QStringLiteral("tesk.user.my_list"),
                         texts({"http://tv.example/news.php?", "http://tv.example/play.php?", "movie_the matrix"}));
    prefs->setStringList(QStringLiteral("tesk.user.history"),
                         texts({"http://radio.example/station/0.mp3?", "http://tv.example/news.php?"}));
    UserContentStateRepository userContent(&prefs.store());
    tesk::testing::waitFor(userContent.load());

    LazyPlaylistIndex index;
    followIndexForQueryLessIds(index, userContent);
    const QString body = QStringLiteral("#EXTM3U\n"
                                        "#EXTINF:-1 group-title=\"News\",News\nhttp://tv.example/news.php?ch=9\n"
                                        "#EXTINF:-1 group-title=\"TV\",One\nhttp://tv.example/play.php?ch=1\n"
                                        "#EXTINF:-1 group-title=\"TV\",Two\nhttp://tv.example/play.php?ch=2\n"
                                        "#EXTINF:-1 group-title=\"RADIO Pop\",Zero\n"
                                        "http://radio.example/station/0.mp3\n");
    tesk::testing::waitFor(index.loadFromString(body));
    tesk::testing::waitFor(index.loadSection(ContentSection::live));
    tesk::testing::waitFor(index.loadSection(ContentSection::radio));

    EXPECT_EQ(userContent.myList(),
              texts({"http://tv.example/news.php?ch=9", "http://tv.example/play.php?", "movie_the matrix"}));
    EXPECT_EQ(userContent.history(), texts({"http://radio.example/station/0.mp3", "http://tv.example/news.php?ch=9"}));
    EXPECT_EQ(prefs->getStringList(QStringLiteral("tesk.user.my_list")), userContent.myList());
    EXPECT_EQ(prefs->getStringList(QStringLiteral("tesk.user.history")), userContent.history());
}
