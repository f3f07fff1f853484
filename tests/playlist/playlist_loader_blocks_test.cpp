// Blocking the active playlist for the active profile: the loader goes on with the next
// usable playlist, as switching the default off or deleting it would, and comes back
// when the block is lifted. The store keeps its default (blocks are per profile).
#include "playlist/playlist_loader_test_support.h"

using namespace tesk;
using namespace tesk::testing;

namespace {

class PlaylistLoaderBlocksTest : public PlaylistLoaderTest {
protected:
    void SetUp() override
    {
        PlaylistLoaderTest::SetUp();
        host.on("GET", QStringLiteral("/adult.m3u"), listReply(body(QStringLiteral("Noche")), "\"a\""));
        host.on("GET", QStringLiteral("/kids.m3u"), listReply(body(QStringLiteral("Infantil")), "\"k\""));
        // One default list and one other, as a user has them.
        store({m3uSource(QStringLiteral("adult"), QStringLiteral("Noche"), QStringLiteral("/adult.m3u")),
               m3uSource(QStringLiteral("kids"), QStringLiteral("Infantil"), QStringLiteral("/kids.m3u"), false)});
    }
    QString body(const QString &group)
    {
        QString text = QStringLiteral("#EXTM3U\n");
        for (int i = 0; i < 3; ++i)
            text += m3uEntry(group, group + QString::number(i), host.baseUrl() + QStringLiteral("/%1/%2.ts").arg(group).arg(i));
        return text;
    }
    bool shows(const QString &group) const { return provider->getLiveGroups().contains(group); }
    bool storedDefault(const QString &id)
    {
        for (const PlaylistSource &source : wait(LocalPlaylistRepository().load()))
            if (source.id == id)
                return source.isDefault;
        return false;
    }
};

} // namespace

TEST_F(PlaylistLoaderBlocksTest, BlockingTheActiveListLoadsTheNextUsableOne)
{
    loader = makeLoader();
    run(loader->loadActivePlaylist());
    ASSERT_EQ(loader->state(), PlaylistLoadState::success) << loader->statusLabel().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("Noche")));

    // Blocked while it is the active list.
    blockedIds = {QStringLiteral("adult")};
    guideCalls.clear();
    run(loader->followBlockedPlaylists());
    ASSERT_EQ(loader->state(), PlaylistLoadState::success) << loader->statusLabel().toStdString();
    EXPECT_FALSE(loader->noSourceConfigured());
    EXPECT_TRUE(shows(QStringLiteral("Infantil")));
    EXPECT_FALSE(shows(QStringLiteral("Noche")));
    EXPECT_EQ(scopes.last(), QStringLiteral("kids"));
    ASSERT_FALSE(guideCalls.isEmpty());
    for (const GuideCall &call : std::as_const(guideCalls))
        EXPECT_EQ(call.playlistId, QStringLiteral("kids"));
    EXPECT_TRUE(storedDefault(QStringLiteral("adult")));
    EXPECT_FALSE(storedDefault(QStringLiteral("kids")));

    // A new start with the block in place goes straight to the other list.
    restart();
    loader = makeLoader();
    run(loader->loadActivePlaylist());
    ASSERT_EQ(loader->state(), PlaylistLoadState::success);
    EXPECT_TRUE(shows(QStringLiteral("Infantil")));
    EXPECT_TRUE(host.requestsTo(QStringLiteral("/adult.m3u")).isEmpty());

    // Lifted: the stored default comes back.
    blockedIds.clear();
    run(loader->followBlockedPlaylists());
    ASSERT_EQ(loader->state(), PlaylistLoadState::success);
    EXPECT_TRUE(shows(QStringLiteral("Noche")));
    EXPECT_FALSE(shows(QStringLiteral("Infantil")));
    settleAll();
}
