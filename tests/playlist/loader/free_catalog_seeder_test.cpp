/*
 * Checks how the free catalogue entry joins the stored list of playlists, how its packaged lines
 * are appended to downloaded text, and how its address, id and name are recognised. The fixture
 * installs its own secret store and virtual clock; a test writes a list through the repository,
 * runs the seeder and reads the list back. Secret store, asset path and server address are
 * process-wide settings, so whoever changes one has to put it back before the next test. The plain
 * tests outside the fixture count on that.
 */
#include "playlist/loader/free_catalog_seeder.h"

#include "build_settings.h"
#include "platform/i18n/app_strings.h"
#include "content/sources/m3u_validation.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "support/qt_printing.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::ScopedPreferences;
using tesk::testing::wait;

namespace {

// A secret store whose calls each take an event-loop turn, like the real one, so that
// operations started together overlap; reads can be made to fail.
class SlowSecureStore final : public SecureStore {
public:
    // The flag is looked at after the yield, so a read already waiting also fails if failReads is
    // set in the meantime.
    QCoro::Task<SecureStoreResult> read(QString key) override
    {
        co_await yieldToEventLoop();
        if (failReads)
            co_return SecureStoreResult::failure(SecureStoreResult::Status::Failed, QStringLiteral("locked"));
        QCoro::Task<SecureStoreResult> reading = inner.read(key);
        co_return co_await std::move(reading);
    }
    // Writes and removals ignore failReads. A caller that went on to write after a failed read
    // would therefore succeed, and the damage would show in the stored list.
    QCoro::Task<SecureStoreResult> write(QString key, QString value) override
    {
        co_await yieldToEventLoop();
        QCoro::Task<SecureStoreResult> writing = inner.write(key, value);
        co_return co_await std::move(writing);
    }
    QCoro::Task<SecureStoreResult> remove(QString key) override
    {
        co_await yieldToEventLoop();
        QCoro::Task<SecureStoreResult> removing = inner.remove(key);
        co_return co_await std::move(removing);
    }
    // Public so that tests can ask it for the number of writes that really arrived.
    InMemorySecureStore inner;
    bool failReads = false;
};

// userList("a", true) gives a default list named "Lista a" whose address ends in "a.m3u". The
// fixed time keeps the entries independent of the clock.
PlaylistSource userList(const char *id, bool isDefault = false)
{
    PlaylistSource source;
    source.id = QString::fromUtf8(id);
    source.name = QStringLiteral("Lista ") + source.id;
    source.source = QStringLiteral("http://provider.example.com/") + source.id + QStringLiteral(".m3u");
    source.isDefault = isDefault;
    source.createdAt = QDateTime::fromMSecsSinceEpoch(1767225600000, Qt::LocalTime);
    source.updatedAt = source.createdAt;
    return source;
}

// Ids in order, "*" marking defaults and "-" disabled entries.
QStringList ids(const PlaylistSourceList &sources)
{
    QStringList out;
    // The star comes before the dash: an entry "x" that is both default and disabled would read
    // "x*-".
    for (const PlaylistSource &source : sources)
        out << source.id + (source.isDefault ? QStringLiteral("*") : QString())
                + (source.enabled ? QString() : QStringLiteral("-"));
    return out;
}

struct FreeCatalogSeederTest : ::testing::Test {
    ScopedPreferences preferences;
    SlowSecureStore store;
    ScopedManualClock clock;
    LocalPlaylistRepository repository;
    QTemporaryDir dir;

    FreeCatalogSeederTest() { SecureStore::setInstance(&store); }
    // The body of a destructor runs before the members are destroyed, so the global store pointer
    // is cleared while `store` still exists, and the asset path no longer points into `dir` when
    // that folder goes.
    ~FreeCatalogSeederTest() override
    {
        FreeCatalogSeeder::setBundledAssetPath(QString());
        SecureStore::setInstance(nullptr);
    }

    PlaylistSourceList stored() { return wait(repository.load()); }
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on and
    // is reported as failed.
    void storeList(const PlaylistSourceList &sources) { ASSERT_TRUE(wait(repository.save(sources))); }
    // Makes `text` the packaged catalogue.
    void packageCatalog(const QByteArray &text)
    {
        // Each call reuses the same file name, and opening with WriteOnly empties the file first,
        // so a second catalogue replaces the first completely.
        const QString path = dir.filePath(QStringLiteral("catalogue.m3u"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        FreeCatalogSeeder::setBundledAssetPath(path);
    }
};

} // namespace

// --- Seeding --------------------------------------------------------------------------

TEST_F(FreeCatalogSeederTest, AFirstStartGetsTheFreeCatalogueAsDefault)
{
    wait(FreeCatalogSeeder::ensureSeeded(repository));
    const PlaylistSourceList sources = stored();
    ASSERT_EQ(sources.size(), 1);
    const PlaylistSource &free = sources.first();
    // Id and name are spelled out here instead of being taken from the seeder, so changing either
    // constant makes this test fail.
    EXPECT_EQ(free.id, QStringLiteral("tesk_free_catalog"));
    EXPECT_EQ(free.name, QStringLiteral("TESK Gratis"));
    EXPECT_EQ(free.type, PlaylistType::m3u);
    EXPECT_EQ(free.source, FreeCatalogSeeder::freeCatalogUrl());
    EXPECT_TRUE(free.enabled);
    EXPECT_TRUE(free.isDefault);
    EXPECT_TRUE(free.isProtected);
    // This asks whether a value is present at all; an optional holding an empty text would fail as
    // well.
    EXPECT_FALSE(free.xtreamUsername || free.xtreamPassword || free.accessToken || free.epgUrl);
    // Exact equality works because the clock is virtual and this test does not advance it.
    EXPECT_EQ(free.createdAt, clock->now());
    EXPECT_EQ(free.updatedAt, free.createdAt);
}

TEST_F(FreeCatalogSeederTest, UserListsKeepTheirPlaceAndTheirDefault)
{
    storeList({userList("a", true), userList("b")});
    wait(FreeCatalogSeeder::ensureSeeded(repository));
    const PlaylistSourceList sources = stored();
    // The new entry goes to the end and gets no star, because "a" is already the default.
    EXPECT_EQ(ids(sources), (QStringList{QStringLiteral("a*"), QStringLiteral("b"), QStringLiteral("tesk_free_catalog")}));
    EXPECT_EQ(pickActivePlaylist(sources)->id, QStringLiteral("a"));
}

TEST_F(FreeCatalogSeederTest, AnExistingEntryIsLeftAsTheUserMadeItAndNothingIsWritten)
{
    PlaylistSource free = FreeCatalogSeeder::seededEntry(false);
    free.enabled = false;
    free.name = QStringLiteral("Renamed");
    storeList({userList("a", true), free});
    // Counted after the setup has stored its list, so that write is not mistaken for one of the
    // seeder's.
    const int writes = store.inner.writeCount();

    wait(FreeCatalogSeeder::ensureSeeded(repository));
    // The second run must be as idle as the first: seeding can be repeated without adding or
    // rewriting anything.
    wait(FreeCatalogSeeder::ensureSeeded(repository));
    const PlaylistSourceList sources = stored();
    EXPECT_EQ(ids(sources), (QStringList{QStringLiteral("a*"), QStringLiteral("tesk_free_catalog-")}));
    EXPECT_EQ(sources.last().name, QStringLiteral("Renamed"));
    EXPECT_EQ(store.inner.writeCount(), writes);
}

TEST_F(FreeCatalogSeederTest, AListThatCannotBeReadIsNotReplaced)
{
    storeList({userList("a", true)});
    store.failReads = true;
    // A failed read must not pass for an empty list. Otherwise the seeder would save a list
    // holding the catalogue alone, and "a" would be lost.
    wait(FreeCatalogSeeder::ensureSeeded(repository)); // completes without failing
    store.failReads = false;
    EXPECT_EQ(ids(stored()), QStringList{QStringLiteral("a*")});
}

TEST_F(FreeCatalogSeederTest, SeedingAlongsideOtherChangesOfTheListLosesNothing)
{
    // Two seedings and a user's addition started together: one entry each, none lost.
    auto first = FreeCatalogSeeder::ensureSeeded(repository);
    // QCoro tasks start running when they are created and stop at their first suspension, here the
    // yield in the store. All three operations are thus under way before the first wait; if each
    // read the same old list and then saved its own copy, the last save would drop the others'
    // entries.
    auto second = FreeCatalogSeeder::ensureSeeded(repository);
    auto added = repository.update([](PlaylistSourceList sources) {
        sources.append(userList("mine"));
        return sources;
    });
    wait(std::move(first));
    wait(std::move(second));
    EXPECT_TRUE(wait(std::move(added)));
    QStringList found = ids(stored());
    EXPECT_EQ(found.size(), 2);
    // count() compares whole strings, so "mine" must carry no mark, while filter() below matches
    // parts of strings and accepts the catalogue with or without its star. The order of the two
    // entries is left open.
    EXPECT_EQ(found.count(QStringLiteral("mine")), 1) << found.join(u',').toStdString();
    EXPECT_EQ(found.filter(QStringLiteral("tesk_free_catalog")).size(), 1) << found.join(u',').toStdString();
}

// --- Appending the packaged entries ----------------------------------------------------------

TEST_F(FreeCatalogSeederTest, DownloadsGetThePackagedEntriesUnlessTheyAreTheCatalogueOrItIsOff)
{
    // The blanks before the header are deliberate: the header line must be recognised and left out
    // all the same, so that only the two lines in `appended` reach the download.
    packageCatalog("  #EXTM3U x-tvg-url=\"http://guide.example.com/g.xml\"\n"
                     "#EXTINF:-1,Uno\nhttps://streams.example.com/1.m3u8\n");
    const QString appended = QStringLiteral("#EXTINF:-1,Uno\nhttps://streams.example.com/1.m3u8\n");
    // The body does not end in a line break, so the expected texts put one between it and the
    // appended lines; without it the first #EXTINF would run on from the last address.
    const QString body = QStringLiteral("#EXTM3U\n#EXTINF:-1,Mío\nhttp://provider.example.com/1.ts");
    const QString userAddress = QStringLiteral("http://provider.example.com/list.m3u");
    PlaylistSource freeOn = FreeCatalogSeeder::seededEntry(false);
    PlaylistSource freeOff = freeOn;
    freeOff.enabled = false;

    // A list without a catalogue entry counts as switched on. Only a disabled entry, or a download
    // of the catalogue itself, leaves the body as it was; the last address has blanks around it to
    // show that they do not hide the match.
    const struct Case {
        const char *what;
        PlaylistSourceList stored;
        QString address;
        QString expected;
    } cases[] = {
        {"user list, no catalogue entry", {userList("a", true)}, userAddress, body + u'\n' + appended},
        {"user list, catalogue enabled", {userList("a", true), freeOn}, userAddress, body + u'\n' + appended},
        {"user list, catalogue disabled", {userList("a", true), freeOff}, userAddress, body},
        {"the catalogue itself", {freeOn}, QStringLiteral(" \t") + FreeCatalogSeeder::freeCatalogUrl() + u' ', body},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Saving replaces the whole list, so no case sees the entries of the one before.
        storeList(c.stored);
        EXPECT_EQ(wait(FreeCatalogSeeder::appendFreeCatalog(body, c.address)), c.expected);
    }
}

TEST_F(FreeCatalogSeederTest, AMissingOrBlankPackagedCatalogueAddsNothing)
{
    const QString body = QStringLiteral("#EXTM3U\n#EXTINF:-1,Mío\nhttp://provider.example.com/1.ts\n");
    const QString address = QStringLiteral("http://provider.example.com/list.m3u");
    FreeCatalogSeeder::setBundledAssetPath(dir.filePath(QStringLiteral("missing.m3u")));
    EXPECT_FALSE(wait(FreeCatalogSeeder::bundledM3u()));
    EXPECT_EQ(wait(FreeCatalogSeeder::appendFreeCatalog(body, address)), body);
    // A file that exists but holds only white space is treated like a missing one when lines are
    // appended: there is no value, and the body comes back unchanged.
    packageCatalog(" \n\t\n");
    EXPECT_FALSE(wait(FreeCatalogSeeder::linesToAppend()));
    EXPECT_EQ(wait(FreeCatalogSeeder::appendFreeCatalog(body, address)), body);
}

// No asset path is set here, so the copy linked into the program is read. A path left behind by a
// fixture test would take its place.
TEST(FreeCatalogPackagedCopy, IsTheSourceTreesPlaylistOfExampleChannels)
{
    const std::optional<QString> packaged = tesk::testing::waitFor(FreeCatalogSeeder::bundledM3u());
    ASSERT_TRUE(packaged) << "the resource is linked into the program";
    QFile source(QStringLiteral(TESK_SOURCE_DIR "/../assets/catalog/tesk_free.m3u"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // Compared as bytes, so a difference in line ends alone is enough to fail.
    EXPECT_EQ(packaged->toUtf8(), source.readAll());
    EXPECT_TRUE(M3uValidation::isValid(*packaged));
    EXPECT_EQ(packaged->count(QStringLiteral("#EXTM3U")), 1) << "appended lines must never make another page valid";

    // Every address (streams and logos) is on a domain reserved for examples.
    static const QRegularExpression address(QStringLiteral("https?://[^\\s\"]+"));
    int addresses = 0;
    for (auto match = address.globalMatch(*packaged); match.hasNext(); ++addresses) {
        // The dot in the suffixes matters: "streams.example.com" passes, whereas "myexample.com"
        // would not.
        const QString host = QUrl(match.next().captured()).host();
        EXPECT_TRUE(host == u"example.com" || host.endsWith(u".example.com") || host.endsWith(u".example.org")
                    || host.endsWith(u".example.net"))
            << host.toStdString();
    }
    // Without this check a playlist with no address at all would pass, since the loop would never
    // run.
    EXPECT_GT(addresses, 0);
}

// --- Addresses and names ---------------------------------------------------------------------

TEST(FreeCatalogAddress, IsTheMakersServerPlusTheCataloguePathAndComparedExactly)
{
    EXPECT_EQ(FreeCatalogSeeder::freeCatalogUrl(), QStringLiteral(TESK_MAKER_SERVER "/catalog/tesk_free_v2.m3u"));
    // The base address ends in a slash and the expected one has a single slash before "catalog",
    // so the two parts are joined without doubling it.
    FreeCatalogSeeder::setServerBaseUrl(QStringLiteral("https://127.0.0.1:8443/"));
    const QString url = QStringLiteral("https://127.0.0.1:8443/catalog/tesk_free_v2.m3u");
    EXPECT_EQ(FreeCatalogSeeder::freeCatalogUrl(), url);
    // Blanks around the address are ignored, but a change of case or an added query makes it a
    // different address.
    EXPECT_TRUE(FreeCatalogSeeder::isFreeCatalogUrl(QStringLiteral("\n ") + url + QStringLiteral("  ")));
    EXPECT_FALSE(FreeCatalogSeeder::isFreeCatalogUrl(url.toUpper()));
    EXPECT_FALSE(FreeCatalogSeeder::isFreeCatalogUrl(url + QStringLiteral("?x=1")));
    EXPECT_EQ(FreeCatalogSeeder::seededEntry(true).source, url);
    // There is no fixture to undo the change. The checks above are EXPECTs, which do not leave the
    // test when they fail, so this line is still reached.
    FreeCatalogSeeder::setServerBaseUrl(QString());
    EXPECT_EQ(FreeCatalogSeeder::freeCatalogUrl(), QStringLiteral(TESK_MAKER_SERVER "/catalog/tesk_free_v2.m3u"));
}

TEST(FreeCatalogAddress, TheCatalogueIsShownByItsTranslatedName)
{
    EXPECT_TRUE(FreeCatalogSeeder::isFreeCatalogId(QStringLiteral("tesk_free_catalog")));
    EXPECT_FALSE(FreeCatalogSeeder::isFreeCatalogId(QStringLiteral("TESK_FREE_CATALOG")));
    // The stored name is ignored for the catalogue's id. Comparing with tr() instead of a fixed
    // text keeps the check valid in whatever language is current.
    EXPECT_EQ(FreeCatalogSeeder::displayNameOf(QStringLiteral("tesk_free_catalog"), QStringLiteral("whatever")),
              AppStrings::tr(QStringLiteral("TESK Gratis")));
    EXPECT_EQ(AppStrings::tr(QStringLiteral("TESK Gratis"), QStringLiteral("en")), QStringLiteral("TESK Free"));
    EXPECT_EQ(FreeCatalogSeeder::displayNameOf(QStringLiteral("a"), QStringLiteral("Mi lista")), QStringLiteral("Mi lista"));
}
