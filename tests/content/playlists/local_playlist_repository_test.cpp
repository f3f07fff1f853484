#include "content/playlists/local_playlist_repository.h"

#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/secure_store.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

const QString kRepositoryPassword = QStringLiteral("s3cr&t+pass=#1");

// A secret store whose every call takes an event-loop turn, like the real one, so
// that operations started together really overlap. Reads can be made to fail alone.
class SlowSecureStore final : public SecureStore {
public:
    QCoro::Task<SecureStoreResult> read(QString key) override
    {
        co_await yieldToEventLoop();
        if (failReads)
            co_return SecureStoreResult::failure(SecureStoreResult::Status::Failed, QStringLiteral("read refused"));
        co_return co_await inner.read(key);
    }
    QCoro::Task<SecureStoreResult> write(QString key, QString value) override
    {
        co_await yieldToEventLoop();
        co_return co_await inner.write(key, value);
    }
    QCoro::Task<SecureStoreResult> remove(QString key) override
    {
        co_await yieldToEventLoop();
        co_return co_await inner.remove(key);
    }
    InMemorySecureStore inner;
    bool failReads = false;
};

PlaylistSource repositorySource(const char *id, bool isDefault = false, bool enabled = true, bool isProtected = false)
{
    PlaylistSource source;
    source.id = QString::fromUtf8(id);
    source.name = QStringLiteral("List ") + source.id;
    source.type = PlaylistType::xtream;
    source.source = QStringLiteral("http://panel.test:8080");
    source.xtreamUsername = QStringLiteral("user");
    source.xtreamPassword = kRepositoryPassword;
    source.isDefault = isDefault;
    source.enabled = enabled;
    source.isProtected = isProtected;
    source.createdAt = QDateTime::fromMSecsSinceEpoch(1767225600000, Qt::LocalTime);
    source.updatedAt = source.createdAt;
    return source;
}

QStringList ids(const PlaylistSourceList &sources)
{
    QStringList out;
    for (const PlaylistSource &source : sources)
        out << source.id + (source.isDefault ? QStringLiteral("*") : QString());
    return out;
}

struct LocalPlaylistRepositoryTest : ::testing::Test {
    QTemporaryDir dir;
    Preferences preferences{dir.path() + QStringLiteral("/preferences.json")};
    SlowSecureStore store;
    LocalPlaylistRepository repository;

    LocalPlaylistRepositoryTest()
    {
        Preferences::setInstance(&preferences);
        SecureStore::setInstance(&store);
        tesk::testing::LogCapture::registerSecret(kRepositoryPassword);
    }
    ~LocalPlaylistRepositoryTest() override
    {
        SecureStore::setInstance(nullptr);
        Preferences::setInstance(nullptr);
    }

    PlaylistSourceList load() { return tesk::testing::waitFor(repository.load()); }
    void seed(const PlaylistSourceList &sources) { ASSERT_TRUE(tesk::testing::waitFor(repository.save(sources))); }
    QByteArray preferenceFile() const
    {
        QFile file(preferences.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString storedText() const { return store.inner.values().value(QStringLiteral("tesk_playlists_v2")); }
};

} // namespace

TEST_F(LocalPlaylistRepositoryTest, SavedListIsSeenByEveryInstanceAndNeverByThePreferences)
{
    seed({repositorySource("a", true), repositorySource("b")});
    EXPECT_EQ(ids(tesk::testing::waitFor(LocalPlaylistRepository().load())),
              (QStringList{QStringLiteral("a*"), QStringLiteral("b")}));
    EXPECT_TRUE(storedText().contains(QStringLiteral("\"xtreamPassword\":\"s3cr&t+pass=#1\"")));
    EXPECT_FALSE(preferenceFile().contains(kRepositoryPassword.toUtf8()));
}

TEST_F(LocalPlaylistRepositoryTest, DeletingTheDefaultPromotesTheFirstEnabledEntry)
{
    seed({repositorySource("D", true), repositorySource("E", false, false), repositorySource("F")});
    ASSERT_TRUE(tesk::testing::waitFor(repository.deletePlaylist(QStringLiteral("D"))));
    EXPECT_EQ(ids(load()), (QStringList{QStringLiteral("E"), QStringLiteral("F*")}));

    seed({repositorySource("D", true), repositorySource("E", false, false)});
    ASSERT_TRUE(tesk::testing::waitFor(repository.deletePlaylist(QStringLiteral("D"))));
    EXPECT_EQ(ids(load()), QStringList{QStringLiteral("E")});
}

TEST_F(LocalPlaylistRepositoryTest, SetDefaultRenewsEveryEntry)
{
    ScopedManualClock clock;
    seed({repositorySource("a", true), repositorySource("b")});
    clock->advance(90'000);
    ASSERT_TRUE(tesk::testing::waitFor(repository.setDefault(QStringLiteral("b"))));
    const PlaylistSourceList after = load();
    EXPECT_EQ(ids(after), (QStringList{QStringLiteral("a"), QStringLiteral("b*")}));
    for (const PlaylistSource &source : after)
        EXPECT_EQ(source.updatedAt.toMSecsSinceEpoch(), clock->nowMs());

    ASSERT_TRUE(tesk::testing::waitFor(repository.setDefault(QStringLiteral("nobody"))));
    EXPECT_EQ(ids(load()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(LocalPlaylistRepositoryTest, EnablingAndDisablingMoveTheDefault)
{
    struct Case {
        const char *what;
        PlaylistSourceList before;
        const char *id;
        bool enabled;
        QStringList after;
    };
    const Case cases[] = {
        {"enabling beside the protected default takes over",
         {repositorySource("free", true, true, true), repositorySource("mine", false, false)}, "mine", true,
         {QStringLiteral("free"), QStringLiteral("mine*")}},
        {"enabling the protected entry changes nothing",
         {repositorySource("free", false, false, true), repositorySource("mine", true)}, "free", true,
         {QStringLiteral("free"), QStringLiteral("mine*")}},
        {"enabling beside a usable default changes nothing",
         {repositorySource("a", true), repositorySource("b", false, false)}, "b", true, {QStringLiteral("a*"), QStringLiteral("b")}},
        {"disabling the default falls back to the protected entry",
         {repositorySource("free", false, true, true), repositorySource("mine", true)}, "mine", false,
         {QStringLiteral("free*"), QStringLiteral("mine")}},
        {"disabling the default prefers an own entry",
         {repositorySource("free", false, true, true), repositorySource("mine", true), repositorySource("other")}, "mine", false,
         {QStringLiteral("free"), QStringLiteral("mine"), QStringLiteral("other*")}},
        {"disabling the last enabled entry keeps its mark",
         {repositorySource("only", true)}, "only", false, {QStringLiteral("only*")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        seed(c.before);
        ASSERT_TRUE(tesk::testing::waitFor(repository.setEnabled(QString::fromUtf8(c.id), c.enabled)));
        const PlaylistSourceList after = load();
        EXPECT_EQ(ids(after), c.after);
        for (const PlaylistSource &source : after)
            if (source.id == QString::fromUtf8(c.id)) {
                EXPECT_EQ(source.enabled, c.enabled);
            }
    }
}

TEST_F(LocalPlaylistRepositoryTest, OverlappingChangesFromSeveralInstancesAllLand)
{
    seed({repositorySource("a", true), repositorySource("b", false, false), repositorySource("c"), repositorySource("d")});
    LocalPlaylistRepository other;
    // Started together without waiting: each is a read and a write of the whole list,
    // so without the shared queue the later writes would undo the earlier ones.
    auto enable = repository.setEnabled(QStringLiteral("b"), true);
    auto remove = other.deletePlaylist(QStringLiteral("c"));
    auto rename = other.update([](PlaylistSourceList sources) {
        for (PlaylistSource &source : sources)
            if (source.id == QLatin1String("d"))
                source = source.copyWith({.name = QStringLiteral("renamed")});
        return sources;
    });
    EXPECT_TRUE(tesk::testing::waitFor(std::move(enable)));
    EXPECT_TRUE(tesk::testing::waitFor(std::move(remove)));
    EXPECT_TRUE(tesk::testing::waitFor(std::move(rename)));

    const PlaylistSourceList after = load();
    EXPECT_EQ(ids(after), (QStringList{QStringLiteral("a*"), QStringLiteral("b"), QStringLiteral("d")}));
    EXPECT_TRUE(after[1].enabled);
    EXPECT_EQ(after[2].name, QStringLiteral("renamed"));
}

TEST_F(LocalPlaylistRepositoryTest, AFailedSaveIsReportedAndKeepsThePreviousList)
{
    seed({repositorySource("a", true)});
    store.inner.setAvailable(false);
    EXPECT_FALSE(tesk::testing::waitFor(repository.save({repositorySource("b", true)})));
    EXPECT_FALSE(tesk::testing::waitFor(repository.setDefault(QStringLiteral("a"))));
    store.inner.setAvailable(true);
    EXPECT_EQ(ids(load()), QStringList{QStringLiteral("a*")});
    EXPECT_FALSE(preferenceFile().contains(kRepositoryPassword.toUtf8()));
}

TEST_F(LocalPlaylistRepositoryTest, AnUnreadableStoreIsNotOverwrittenByAChange)
{
    seed({repositorySource("a", true), repositorySource("b")});
    store.failReads = true;
    EXPECT_TRUE(load().isEmpty());
    EXPECT_FALSE(tesk::testing::waitFor(repository.setEnabled(QStringLiteral("b"), false)));
    store.failReads = false;
    EXPECT_EQ(ids(load()), (QStringList{QStringLiteral("a*"), QStringLiteral("b")}));
}

TEST_F(LocalPlaylistRepositoryTest, PlainCopiesNeverReplaceAListTheSecureStoreCouldNotRead)
{
    for (const QString &key : {QStringLiteral("tesk_playlists_backup_v2"), QStringLiteral("tesk_playlists_v1")}) {
        SCOPED_TRACE(key.toStdString());
        seed({repositorySource("a", true), repositorySource("b")});
        ASSERT_TRUE(preferences.setString(key, LocalPlaylistRepository::encode({repositorySource("old", true)})));

        // The secure read fails while writes would work: the old copy is shown, but it
        // neither replaces the stored list nor lets a change be written over it.
        store.failReads = true;
        EXPECT_EQ(ids(load()), QStringList{QStringLiteral("old*")});
        EXPECT_FALSE(tesk::testing::waitFor(repository.setDefault(QStringLiteral("old"))));
        EXPECT_TRUE(preferences.contains(key));

        // Readable again: the stored list is the one in use and the stale copy goes.
        store.failReads = false;
        EXPECT_EQ(ids(load()), (QStringList{QStringLiteral("a*"), QStringLiteral("b")}));
        EXPECT_FALSE(preferences.contains(key));
    }
}

TEST_F(LocalPlaylistRepositoryTest, LegacyListMovesIntoTheSecureStoreOnlyWhenItLands)
{
    const QString legacy = LocalPlaylistRepository::encode({repositorySource("old", true)});
    ASSERT_TRUE(preferences.setString(QStringLiteral("tesk_playlists_v1"), legacy));
    ASSERT_TRUE(tesk::testing::waitFor(store.inner.write(QStringLiteral("tesk_playlists_v2"), QStringLiteral("[]"))).ok());

    // No secret service: the list is shown, but the only copy stays where it is.
    store.inner.setAvailable(false);
    EXPECT_EQ(ids(load()), QStringList{QStringLiteral("old*")});
    EXPECT_TRUE(preferences.contains(QStringLiteral("tesk_playlists_v1")));

    store.inner.setAvailable(true);
    EXPECT_EQ(ids(load()), QStringList{QStringLiteral("old*")});
    EXPECT_FALSE(preferences.contains(QStringLiteral("tesk_playlists_v1")));
    EXPECT_EQ(ids(*LocalPlaylistRepository::decode(storedText())), QStringList{QStringLiteral("old*")});
    EXPECT_FALSE(preferenceFile().contains(kRepositoryPassword.toUtf8()));
}

TEST_F(LocalPlaylistRepositoryTest, PlainBackupIsMovedThenRemovedAndNeverRewritten)
{
    const QString backup = LocalPlaylistRepository::encode({repositorySource("kept", true)});
    ASSERT_TRUE(preferences.setString(QStringLiteral("tesk_playlists_backup_v2"), backup));

    store.inner.setAvailable(false);
    EXPECT_EQ(ids(load()), QStringList{QStringLiteral("kept*")});
    EXPECT_FALSE(tesk::testing::waitFor(repository.save({repositorySource("new", true)})));
    // The failed save neither removed the old copy nor wrote a new plain one.
    EXPECT_EQ(preferences.getString(QStringLiteral("tesk_playlists_backup_v2")), backup);
    EXPECT_FALSE(preferenceFile().contains("\"new\""));

    store.inner.setAvailable(true);
    EXPECT_EQ(ids(load()), QStringList{QStringLiteral("kept*")});
    EXPECT_FALSE(preferences.contains(QStringLiteral("tesk_playlists_backup_v2")));
    EXPECT_FALSE(preferenceFile().contains(kRepositoryPassword.toUtf8()));

    // A stale plain copy beside a readable secure list goes too.
    ASSERT_TRUE(preferences.setString(QStringLiteral("tesk_playlists_backup_v2"), backup));
    EXPECT_EQ(ids(load()), QStringList{QStringLiteral("kept*")});
    EXPECT_FALSE(preferences.contains(QStringLiteral("tesk_playlists_backup_v2")));
}

TEST_F(LocalPlaylistRepositoryTest, OneBadElementMakesTheStoredTextUnusable)
{
    ASSERT_TRUE(tesk::testing::waitFor(store.inner.write(
        QStringLiteral("tesk_playlists_v2"), QStringLiteral(R"([{"id":"a","name":"A"},{"id":"b","name":"B","enabled":"no"}])"))).ok());
    EXPECT_TRUE(load().isEmpty());
    EXPECT_FALSE(LocalPlaylistRepository::decode(QStringLiteral("{}")).has_value());
    EXPECT_EQ(LocalPlaylistRepository::decode(QStringLiteral("[]"))->size(), 0);
}
