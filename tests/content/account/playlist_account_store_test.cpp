/*
 * Tests how PlaylistAccountStore loads, merges and saves playlist accounts and guide sources.
 * Accounts sit as JSON in the preferences file, while guide sources belong in the secure store and
 * sit in preferences only until they can be moved. The fixture installs its own preferences and
 * secure store as the process-wide instances, so a second PlaylistAccountStore built in the same
 * test sees what the first one saved. Changes return before their writes finish, which is why
 * tests call flushWrites() before they reread or inspect storage.
 */
#include "content/account/playlist_account_store.h"

#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/secure_store.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// The password holds a percent-encoded plus sign (%2B). The move to the secure store must return
// this address unchanged, so decoding and re-encoding it on the way would show up as a mismatch.
const QString kGuideWithPassword = QStringLiteral("http://panel.test/xmltv.php?username=u&password=Gu1de%2Bpass");

// A secret store whose calls each take an event-loop turn, and whose writes can be
// held back to finish in the reverse order of their start if nothing orders them.
class SlowSecureStore final : public SecureStore {
public:
    QCoro::Task<SecureStoreResult> read(QString key) override
    {
        co_await yieldToEventLoop();
        // Fails before the inner store is asked, so the caller gets an error and not an empty
        // result, although the data is still there.
        if (readsFail)
            co_return SecureStoreResult::failure(SecureStoreResult::Status::Failed, QStringLiteral("locked"));
        co_return co_await inner.read(key);
    }
    QCoro::Task<SecureStoreResult> write(QString key, QString value) override
    {
        // Earlier writes wait longer: unordered writes would land newest first.
        const int turns = 8 - qMin(7, pendingWrites++);
        // The first of several overlapping writes waits 8 turns, the second 7 and the sixth 3.
        // From the eighth on, the wait stays at 1 turn, so a write never completes without
        // yielding.
        for (int i = 0; i < turns; ++i)
            co_await yieldToEventLoop();
        // Counts down once the wait is over, so a write started after the earlier ones have
        // drained waits the full 8 turns again.
        --pendingWrites;
        co_return co_await inner.write(key, value);
    }
    QCoro::Task<SecureStoreResult> remove(QString key) override { co_return co_await inner.remove(key); }
    // Tests seed and inspect this directly, which skips the added turns and ignores readsFail.
    InMemorySecureStore inner;
    int pendingWrites = 0;
    bool readsFail = false; // a store that answers writes but not reads
};

Json account(const char *id)
{
    return Json{{"playlistId", id}, {"playlistName", "n"}, {"status", "active"}};
}

// Member order matters: the preferences path is built from dir, so dir must be declared first, and
// it is then also destroyed last.
struct TeskAccountProviderTest : ::testing::Test {
    QTemporaryDir dir;
    Preferences preferences{dir.path() + QStringLiteral("/preferences.json")};
    SlowSecureStore store;

    TeskAccountProviderTest()
    {
        Preferences::setInstance(&preferences);
        SecureStore::setInstance(&store);
        tesk::testing::LogCapture::registerSecret(QStringLiteral("Gu1de"));
    }
    // Runs before the members are destroyed, so the process-wide pointers are cleared while the
    // objects they point to still exist.
    ~TeskAccountProviderTest() override
    {
        SecureStore::setInstance(nullptr);
        Preferences::setInstance(nullptr);
    }
    // Reads the raw file instead of asking Preferences, so the checks see what really reached the
    // disk. A file that can't be opened gives an empty array.
    QByteArray preferenceFile() const
    {
        QFile file(preferences.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString storedSources() const { return store.inner.values().value(QStringLiteral("tesk_epg_sources_v1")); }
};

QStringList accountIds(const PlaylistAccountStore &provider)
{
    QStringList out;
    for (const AccountInfo &info : provider.allAccounts())
        out << info.playlistId;
    return out;
}

} // namespace

TEST_F(TeskAccountProviderTest, AnUnreadableStoredEntryCostsOnlyItself)
{
    // The damaged entries, a numeric id and a bare string, sit between two good ones, so a loader
    // that stopped at the first bad entry would lose "c".
    const Json accounts = Json::array({account("a"), Json{{"playlistId", 5}}, "junk", account("c")});
    preferences.setString(QStringLiteral("tesk_accounts_v1"), QString::fromUtf8(json::dump(accounts)));
    const Json sources = Json::array({Json{{"playlistId", "a"}, {"url", "http://g.test/a.xml"}},
                                      Json{{"playlistId", "b"}, {"url", 3}},
                                      Json{{"playlistId", "c"}, {"url", "http://g.test/c.xml"}}});
    ASSERT_TRUE(tesk::testing::waitFor(store.inner.write(QStringLiteral("tesk_epg_sources_v1"),
                                                         QString::fromUtf8(json::dump(sources)))).ok());

    PlaylistAccountStore provider;
    // Attached before the load, so the single signal expected below covers the whole load, not one
    // signal per entry.
    QSignalSpy changed(&provider, &PlaylistAccountStore::changed);
    tesk::testing::waitFor(provider.loadFromPrefs());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(accountIds(provider), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_TRUE(provider.epgFor(QStringLiteral("c")).has_value());
    EXPECT_FALSE(provider.epgFor(QStringLiteral("b")).has_value());
    // Nothing was stored for this setting, so this is the default. The expiry test stores false to
    // tell a loaded value from it.
    EXPECT_TRUE(provider.use24h());

    // Writing the map back keeps the entries after the damaged one.
    provider.removePlaylist(QStringLiteral("a"));
    // removePlaylist() returns before its writes are done; without the flush the second store
    // could still read "a".
    tesk::testing::waitFor(PlaylistAccountStore::flushWrites());
    PlaylistAccountStore reread;
    tesk::testing::waitFor(reread.loadFromPrefs());
    EXPECT_EQ(accountIds(reread), QStringList{QStringLiteral("c")});
    EXPECT_TRUE(reread.epgFor(QStringLiteral("c")).has_value());
}

TEST_F(TeskAccountProviderTest, GuideSourcesLeaveThePreferencesOnlyOnceSecurelyStored)
{
    const QString plain = QString::fromUtf8(json::dump(Json::array(
        {Json{{"playlistId", "p"}, {"url", kGuideWithPassword.toStdString()}, {"format", "xmltv"}, {"autoDetected", false}}})));
    preferences.setString(QStringLiteral("tesk_epg_sources_v1"), plain);

    // With the secure store away, the load has to fall back to the plain copy in preferences and
    // must leave it there, since it is the sole copy.
    store.inner.setAvailable(false);
    PlaylistAccountStore offline;
    tesk::testing::waitFor(offline.loadFromPrefs());
    ASSERT_TRUE(offline.epgFor(QStringLiteral("p")).has_value());
    EXPECT_FALSE(offline.epgFor(QStringLiteral("p"))->autoDetected);
    EXPECT_TRUE(preferences.contains(QStringLiteral("tesk_epg_sources_v1")));

    // A new source while the store is away is never written in the clear.
    offline.registerEpgSource(QStringLiteral("q"), QStringLiteral("http://panel.test/xmltv.php?username=q&password=Gu1deQ"));
    tesk::testing::waitFor(PlaylistAccountStore::flushWrites());
    // Looks for the full "Gu1deQ" because the plain entry for "p" is still in the file and also
    // contains "Gu1de".
    EXPECT_FALSE(preferenceFile().contains("Gu1deQ"));

    store.inner.setAvailable(true);
    PlaylistAccountStore online;
    tesk::testing::waitFor(online.loadFromPrefs());
    EXPECT_EQ(online.epgFor(QStringLiteral("p"))->url, kGuideWithPassword);
    // The load itself does the move, so no flush is needed: the address is in the secure store and
    // the plain key is gone once it returns.
    EXPECT_FALSE(preferences.contains(QStringLiteral("tesk_epg_sources_v1")));
    EXPECT_FALSE(preferenceFile().contains("Gu1de"));
    EXPECT_TRUE(storedSources().contains(QStringLiteral("Gu1de")));
}

TEST_F(TeskAccountProviderTest, WritesLandInTheOrderTheyWereAskedFor)
{
    PlaylistAccountStore provider;
    // Nothing is awaited between the calls, so their writes can overlap. Unordered, the first
    // would wait 8 turns against 3 for the sixth, and an early, shorter map could land last.
    for (int i = 0; i < 6; ++i)
        provider.registerEpgSource(QStringLiteral("p%1").arg(i), QStringLiteral("http://g.test/%1.xml").arg(i));
    tesk::testing::waitFor(PlaylistAccountStore::flushWrites());
    // The last write holds the whole map: all six.
    const auto stored = json::parse(storedSources().toUtf8());
    ASSERT_TRUE(stored && stored->is_array());
    EXPECT_EQ(stored->size(), 6u);
}

TEST_F(TeskAccountProviderTest, RegisteringAndPickingTheActiveGuide)
{
    PlaylistAccountStore provider;
    QSignalSpy changed(&provider, &PlaylistAccountStore::changed);
    provider.registerEpgSource(QStringLiteral("A"), QStringLiteral("  http://g.test/guide.xml "));
    provider.registerEpgSource(QStringLiteral("A"), QStringLiteral("http://g.test/guide.xml"));
    provider.registerEpgSource(QStringLiteral("A"), QStringLiteral("   "));
    // The address is trimmed before it is compared, so the second call is a duplicate, and the
    // blank third one is ignored. Neither signals a change.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(provider.activeEpgSource()->playlistId, QStringLiteral("A"));
    provider.registerEpgSource(QStringLiteral("B"), QStringLiteral("http://p.test/xmltv.php?username=u&password=p"));
    EXPECT_EQ(provider.activeEpgSource()->playlistId, QStringLiteral("B"));
    provider.removePlaylist(QStringLiteral("B"));
    EXPECT_EQ(provider.activeEpgSource()->playlistId, QStringLiteral("A"));
    // One signal each for adding "A", adding "B" and removing "B".
    EXPECT_EQ(changed.count(), 3);
    // The writes use the fixture's store, so they are finished before it is torn down.
    tesk::testing::waitFor(PlaylistAccountStore::flushWrites());
}

TEST_F(TeskAccountProviderTest, ExpiringSoonLeavesOutExpiredAccounts)
{
    ScopedManualClock clock;
    const qint64 now = clock->nowMs();
    // Times are in milliseconds, 86'400'000 to a day. The LL suffix is needed: 30 days is
    // 2,592,000,000, more than a 32-bit int can hold. "gone" expired one second ago and must not
    // count as expiring soon.
    const Json accounts = Json::array({Json{{"playlistId", "soon"}, {"expiresAt", now + 3 * 86'400'000LL}},
                                       Json{{"playlistId", "gone"}, {"expiresAt", now - 1000}},
                                       Json{{"playlistId", "later"}, {"expiresAt", now + 30 * 86'400'000LL}}});
    preferences.setString(QStringLiteral("tesk_accounts_v1"), QString::fromUtf8(json::dump(accounts)));
    preferences.setBool(QStringLiteral("tesk_use_24h"), false);
    PlaylistAccountStore provider;
    tesk::testing::waitFor(provider.loadFromPrefs());
    ASSERT_EQ(provider.expiringSoon().size(), 1);
    EXPECT_EQ(provider.expiringSoon().first().playlistId, QStringLiteral("soon"));
    EXPECT_TRUE(provider.hasExpiryWarning());
    EXPECT_FALSE(provider.use24h());
    tesk::testing::waitFor(provider.setUse24h(true));
    EXPECT_EQ(preferences.getBool(QStringLiteral("tesk_use_24h")), true);
}

TEST_F(TeskAccountProviderTest, ChangesBeforeTheFirstLoadKeepWhatIsStored)
{
    const Json accounts = Json::array({account("a"), account("c")});
    preferences.setString(QStringLiteral("tesk_accounts_v1"), QString::fromUtf8(json::dump(accounts)));
    const Json sources = Json::array({Json{{"playlistId", "a"}, {"url", "http://g.test/a.xml"}},
                                      Json{{"playlistId", "c"}, {"url", "http://g.test/c.xml"}}});
    ASSERT_TRUE(tesk::testing::waitFor(store.inner.write(QStringLiteral("tesk_epg_sources_v1"),
                                                         QString::fromUtf8(json::dump(sources)))).ok());

    // A detection or removal right after a start, before anything was read.
    PlaylistAccountStore provider;
    // Deliberately no loadFromPrefs() first. Saving only what this new store has in memory would
    // wipe "c", so the change has to be merged with the stored entries.
    provider.registerEpgSource(QStringLiteral("b"), QStringLiteral("http://g.test/b.xml"));
    provider.removePlaylist(QStringLiteral("a"));
    tesk::testing::waitFor(PlaylistAccountStore::flushWrites());

    PlaylistAccountStore reread;
    tesk::testing::waitFor(reread.loadFromPrefs());
    EXPECT_EQ(accountIds(reread), QStringList{QStringLiteral("c")});
    // The removal must reach the stored guide sources as well as the accounts.
    EXPECT_FALSE(reread.epgFor(QStringLiteral("a")).has_value());
    EXPECT_EQ(reread.epgFor(QStringLiteral("b"))->url, QStringLiteral("http://g.test/b.xml"));
    EXPECT_EQ(reread.epgFor(QStringLiteral("c"))->url, QStringLiteral("http://g.test/c.xml"));
}

TEST_F(TeskAccountProviderTest, NothingIsWrittenWhileTheSecureStoreCannotBeRead)
{
    const QString storedText = QString::fromUtf8(
        json::dump(Json::array({Json{{"playlistId", "a"}, {"url", "http://g.test/a.xml"}}})));
    ASSERT_TRUE(tesk::testing::waitFor(store.inner.write(QStringLiteral("tesk_epg_sources_v1"), storedText)).ok());
    const QString plain = QString::fromUtf8(json::dump(Json::array({Json{{"playlistId", "p"}, {"url", "http://g.test/p.xml"}}})));
    preferences.setString(QStringLiteral("tesk_epg_sources_v1"), plain);
    // Set after seeding. Writes still succeed, so the stored text survives only if the account
    // store itself holds back.
    store.readsFail = true;

    PlaylistAccountStore provider;
    provider.registerEpgSource(QStringLiteral("b"), QStringLiteral("http://g.test/b.xml"));
    tesk::testing::waitFor(PlaylistAccountStore::flushWrites());
    tesk::testing::waitFor(provider.loadFromPrefs());
    EXPECT_TRUE(provider.epgFor(QStringLiteral("b")).has_value()); // shown
    // "b" was registered before any load and "d" after a load whose secure read failed; neither
    // may trigger a write, as it would replace entries that could not be read.
    provider.registerEpgSource(QStringLiteral("d"), QStringLiteral("http://g.test/d.xml"));
    tesk::testing::waitFor(PlaylistAccountStore::flushWrites());

    // Compares the exact text, read through the inner store and so unaffected by readsFail. An
    // added "b", "d" or "p" would change it.
    EXPECT_EQ(storedSources(), storedText);
    // The plain copy stays where it was until the store can take it.
    EXPECT_EQ(preferences.getString(QStringLiteral("tesk_epg_sources_v1")), plain);
}
