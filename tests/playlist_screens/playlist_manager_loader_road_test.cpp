// The manager page as the program opens it, over the real loader and a loopback
// playlist host: a list added by keys is downloaded once; deleted by keys, nothing kept
// for it stays behind, its guide cache included.
#include "content/epg/epg_cache_repository.h"
#include "playlist/playlist_loader_test_support.h"
#include "playlist_screens/playlist_manager_screen.h"

#include <QFile>

using namespace tesk;
using namespace tesk::testing;

namespace {

// Adds a key-driven page to the loader fixture. key() sends a fresh press without a repeat or a
// release. The ASSERTs in typeAndConfirm() leave that helper, not the test that called it.
class PlaylistManagerRoadTest : public PlaylistLoaderTest {
protected:
    void key(int qtKey) { screen->handleKey(KeyInput::classify(qtKey, true, false)); }
    void keys(std::initializer_list<int> qtKeys)
    {
        for (int k : qtKeys)
            key(k);
    }
    // Types with a real keyboard while the on-screen one is open; Back ends the editing.
    void typeAndConfirm(const QString &text)
    {
        ASSERT_TRUE(screen->isEditingText());
        for (QChar c : text)
            screen->textTyped(QString(c));
        key(Qt::Key_Escape);
        ASSERT_FALSE(screen->isEditingText());
    }
    std::unique_ptr<PlaylistManagerScreen> screen;
};

TEST_F(PlaylistManagerRoadTest, AddedByKeysLoadsOnceAndDeletedLeavesNothingBehind)
{
    const QString path = QStringLiteral("/list.m3u");
    host.on("GET", path, listReply(providerList(host.baseUrl(), 12, 8), "\"v1\""));
    loader = makeLoader();
    screen.reset(PlaylistManagerScreen::create(loader.get(), false));
    ASSERT_NE(screen->keyboard(), nullptr);
    ASSERT_TRUE(driveUntil([&] { return !screen->isLoading(); }));

    // Return on the add button opens the form, Right moves from the kinds to the inputs, and
    // Return starts editing the name. Further on, one Down reaches the address and one more the
    // Save button.
    keys({Qt::Key_Return, Qt::Key_Right, Qt::Key_Return});
    typeAndConfirm(QStringLiteral("Mi lista"));
    keys({Qt::Key_Down, Qt::Key_Return});
    typeAndConfirm(host.baseUrl() + path);
    keys({Qt::Key_Down, Qt::Key_Return});
    ASSERT_TRUE(driveUntil([&] { return screen->mode() == PlaylistManagerScreen::Mode::list; }));
    ASSERT_TRUE(driveUntil([&] { return loader->state() == PlaylistLoadState::success; }))
            << loader->statusLabel().toStdString();
    // The whole road from Save to a loaded list costs a single GET and no other request for this
    // path.
    EXPECT_EQ(methodsTo(path), QStringList{"GET"});
    ASSERT_EQ(screen->provider().playlists().size(), 1);
    const QString id = screen->provider().playlists()[0].id;
    ASSERT_TRUE(driveUntil([&] { return preferences->contains(PlaylistCache::metaKeyPrefix() + id); }));
    ASSERT_TRUE(provider->currentHash());
    // Copied now, because the checks after the deletion still need the hash when the index itself
    // is gone.
    const QString hash = *provider->currentHash();
    // The films reach the catalogue store once their section is opened.
    drive(provider->loadSection(ContentSection::movies));
    ASSERT_TRUE(filmsIndexed(hash));
    settleAll();
    ASSERT_FALSE(cacheFiles().filter(hash).isEmpty());
    EpgCacheRepository &guides = EpgCacheRepository::instance();
    // Stores an empty guide under the list's id, so that the deletion has a guide file and an
    // epg_v1_ preference to remove.
    wait(guides.put(id, EpgLibrary()));
    ASSERT_TRUE(QFile::exists(guides.fileFor(id)));
    ASSERT_TRUE(preferences->contains(QStringLiteral("epg_v1_") + id));

    // The focus is on the add button after the save: Down and Return open the row's panel, three
    // Downs reach Delete, and Return runs it.
    keys({Qt::Key_Down, Qt::Key_Return, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
    ASSERT_TRUE(driveUntil([&] { return screen->provider().playlists().isEmpty(); }));
    // The row can vanish from the page while the clean-up is still running, so the files are
    // polled for and not checked at once.
    ASSERT_TRUE(driveUntil([&] { return cacheFiles().filter(hash).isEmpty(); })) << cacheFiles().join(u' ').toStdString();
    ASSERT_TRUE(driveUntil([&] { return !QFile::exists(guides.fileFor(id)); }));
    settleAll();
    EXPECT_FALSE(wait(sql->hasSection(hash, ContentSection::movies)));
    for (const QString &key : preferences->keys(QString()))
        EXPECT_FALSE(key.contains(id)) << key.toStdString();
    for (auto it = secrets.values().cbegin(); it != secrets.values().cend(); ++it) {
        EXPECT_FALSE(it.key().contains(id)) << it.key().toStdString();
        // A failure prints the entry's key and not its value, since this store holds secrets.
        EXPECT_FALSE(it.value().contains(id)) << it.key().toStdString();
    }
    // gtest runs TearDown before it destroys the fixture's members, so the page is closed here,
    // while the loader and provider it works with are still up.
    screen.reset();
}

} // namespace
