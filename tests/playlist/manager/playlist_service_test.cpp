/*
 * Checks how PlaylistService validates, limits, stores and updates playlist entries, and how
 * ConfiguredPlaylists reports changes to its listeners. A fixture puts an in-memory secure store
 * and a manually moved clock under the service, so results depend on neither real storage nor real
 * time. Tests typically start an operation, block on its future with waitFor, then read the list
 * back through the repository, so they see what was saved and not just what was returned. Results
 * are usually an optional error text, where no value means the request was accepted.
 */
#include "playlist/manager/configured_playlists.h"
#include "playlist/manager/playlist_service.h"

#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "playlist/loader/free_catalog_seeder.h"
#include "support/log_capture.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace tesk;
namespace tt = tesk::testing;

namespace {

// The limit texts are translated; tests run in English.
const QString kListLimit = QStringLiteral("You've reached the maximum of 5 playlists. Delete one to add another.");
// Both texts spell out their numbers, so changing a limit in the service breaks these comparisons
// as well as the loops below that fill the list up to it.
const QString kActiveLimit = QStringLiteral("Up to 3 active playlists at a time. Disable one to enable another.");

// Member order matters: service is built from repository, so repository has to be declared first.
// Members are destroyed in reverse order, after the destructor body has run.
struct PlaylistServiceTest : ::testing::Test {
    tesk::testing::ScopedPreferences preferences;
    ScopedManualClock clock;
    InMemorySecureStore store;
    LocalPlaylistRepository repository;
    PlaylistService service{repository};

    // The body runs once the members exist, so repository and service are already constructed when
    // the store is installed. They can therefore meet it when they are used, but not in their
    // constructors.
    PlaylistServiceTest() { SecureStore::setInstance(&store); }
    // The global pointer is cleared before the members go away, so it does not outlive the store
    // it points to.
    ~PlaylistServiceTest() override { SecureStore::setInstance(nullptr); }

    // Loads afresh on each call and returns a separate list, so a list taken earlier doesn't show
    // later changes.
    PlaylistSourceList stored() { return tt::waitFor(repository.load()); }
    // Replaces the whole list without going through the service's checks, which lets tests set up
    // any starting state. A failed ASSERT here leaves only this helper; the calling test runs on.
    void storeList(const PlaylistSourceList &list) { ASSERT_TRUE(tt::waitFor(repository.save(list))); }

    AddPlaylistOutcome add(NewPlaylistRequest request)
    {
        // Time moves before each add so that consecutive entries don't share an instant. Tests
        // that need the clock to stand still call the service directly.
        clock->advance(1);
        return tt::waitFor(service.addPlaylist(std::move(request)));
    }
    // Repeated calls with the default name are fine, because two entries may carry the same name;
    // duplicates are judged by other fields.
    std::optional<QString> addM3u(const QString &address, const QString &name = QStringLiteral("List"))
    {
        return add({.name = name, .source = address, .type = PlaylistType::m3u}).error;
    }
};

NewPlaylistRequest xtream(const char *server, const char *user, const char *password)
{
    return {.name = QStringLiteral("Panel"), .source = QString::fromUtf8(server), .type = PlaylistType::xtream,
            .xtreamUsername = QString::fromUtf8(user), .xtreamPassword = QString::fromUtf8(password)};
}

// One request and the answer it must get. An error without a value means the request has to be
// accepted and stored; what labels the row in a failure message.
struct ValidationRow {
    const char *what;
    NewPlaylistRequest request;
    std::optional<QString> error;
};

TEST_F(PlaylistServiceTest, ValidationMessagesComeInTheirOrder)
{
    const QString sixty(60, QLatin1Char('n'));
    // "📺" is two UTF-16 code units: 59 letters and one television are 61.
    const QString tv = QString(59, QLatin1Char('n')) + QStringLiteral("📺");
    const auto m3u = [](QString name, QString address, std::optional<QString> epg = {}) {
        return NewPlaylistRequest{.name = name, .source = address, .type = PlaylistType::m3u, .epgUrl = epg};
    };
    // Passing {} for user, password or token hands over an empty string instead of leaving the
    // field unset, so these rows test empty text.
    const auto server = [](PlaylistType type, QString address, QString user, QString password, QString token = {}) {
        return NewPlaylistRequest{.name = QStringLiteral("S"), .source = address, .type = type, .accessToken = token,
                                  .xtreamUsername = user, .xtreamPassword = password};
    };
    // Begins with a space because each row puts its own field label in front.
    const QString scheme = QStringLiteral(" must start with http:// or https://");
    // Some rows break several rules at once to fix which message wins: the Plex row with a bad
    // address also lacks a token, and the address is reported. Length is measured after trimming:
    // the 60 character row sends 2 + 60 + 1 = 63 characters and must pass.
    const std::vector<ValidationRow> rows = {
            {"blank name", m3u(QStringLiteral("   "), QStringLiteral("http://a.test/1.m3u")), QStringLiteral("Name cannot be empty.")},
            {"60 characters", m3u(QStringLiteral("  ") + sixty + QStringLiteral(" "), QStringLiteral("http://a.test/2.m3u")), std::nullopt},
            {"61 characters", m3u(sixty + QStringLiteral("n"), QStringLiteral("http://a.test/3.m3u")), QStringLiteral("Name is too long (max 60 characters).")},
            {"emoji counts two", m3u(tv, QStringLiteral("http://a.test/4.m3u")), QStringLiteral("Name is too long (max 60 characters).")},
            {"empty m3u", m3u(QStringLiteral("A"), QStringLiteral("  ")), QStringLiteral("M3U URL cannot be empty.")},
            {"ftp", m3u(QStringLiteral("A"), QStringLiteral("ftp://a.test/l.m3u")), QStringLiteral("M3U URL") + scheme},
            {"file", m3u(QStringLiteral("A"), QStringLiteral("file:///etc/passwd")), QStringLiteral("M3U URL") + scheme},
            {"local path", m3u(QStringLiteral("A"), QStringLiteral("/home/u/a.m3u")), QStringLiteral("M3U URL") + scheme},
            {"windows path", m3u(QStringLiteral("A"), QStringLiteral("C:\\lists\\a.m3u")), QStringLiteral("M3U URL") + scheme},
            {"capital scheme", m3u(QStringLiteral("A"), QStringLiteral("HTTP://a.test/5.m3u")), std::nullopt},
            {"blank guide", m3u(QStringLiteral("A"), QStringLiteral("http://a.test/6.m3u"), QStringLiteral("  ")), std::nullopt},
            {"guide without scheme", m3u(QStringLiteral("A"), QStringLiteral("http://a.test/7.m3u"), QStringLiteral("a.test/epg.xml")), QStringLiteral("EPG URL") + scheme},
            {"xtream no server", server(PlaylistType::xtream, QStringLiteral(" "), {}, {}), QStringLiteral("Server URL cannot be empty.")},
            {"xtream no user", server(PlaylistType::xtream, QStringLiteral("http://p.test"), QStringLiteral(" "), QStringLiteral("pw")), QStringLiteral("Username cannot be empty.")},
            {"xtream no password", server(PlaylistType::xtream, QStringLiteral("http://p.test"), QStringLiteral("u"), {}), QStringLiteral("Password cannot be empty.")},
            {"hdhomerun bare host", server(PlaylistType::hdhomerun, QStringLiteral("192.168.1.20"), {}, {}), std::nullopt},
            {"hdhomerun empty", server(PlaylistType::hdhomerun, QStringLiteral(""), {}, {}), QStringLiteral("Device host cannot be empty.")},
            {"jellyfin no scheme", server(PlaylistType::jellyfin, QStringLiteral("jf.local:8096"), QStringLiteral("u"), QStringLiteral("p")), QStringLiteral("Jellyfin Server URL") + scheme},
            {"emby no scheme", server(PlaylistType::emby, QStringLiteral("emby.local"), QStringLiteral("u"), QStringLiteral("p")), QStringLiteral("Emby Server URL") + scheme},
            {"plex bad server first", server(PlaylistType::plex, QStringLiteral("plex.local"), {}, {}), QStringLiteral("Plex Server URL") + scheme},
            {"plex no token", server(PlaylistType::plex, QStringLiteral("http://10.0.0.2:32400"), {}, {}), QStringLiteral("Plex token cannot be empty.")},
            {"xmltv file", NewPlaylistRequest{.name = QStringLiteral("G"), .source = QStringLiteral("file:///tmp/g.xml"), .type = PlaylistType::xmltv}, QStringLiteral("EPG URL") + scheme},
    };
    for (const ValidationRow &row : rows) {
        // Counted again for each row instead of assumed to be zero. The checks below don't stop
        // the loop, so an entry stored by mistake would otherwise make the following rows fail
        // too.
        const int before = int(stored().size());
        const AddPlaylistOutcome outcome = add(row.request);
        EXPECT_EQ(outcome.error, row.error) << row.what;
        // A refused request must leave the list as it was; an accepted one adds exactly one entry.
        EXPECT_EQ(int(stored().size()), before + (row.error ? 0 : 1)) << row.what;
        // Keep below the own-list limit.
        if (!row.error)
            storeList({});
    }
}

TEST_F(PlaylistServiceTest, DuplicatesLookAtTypeTrimmedAddressAndUser)
{
    EXPECT_EQ(addM3u(QStringLiteral("http://a.test/list.m3u")), std::nullopt);
    EXPECT_EQ(addM3u(QStringLiteral("  http://a.test/list.m3u ")), QStringLiteral("A playlist with this URL already exists."));
    EXPECT_EQ(addM3u(QStringLiteral("http://A.test/list.m3u")), std::nullopt) << "case counts";
    EXPECT_EQ(add(xtream("http://a.test/list.m3u", "u", "p")).error, std::nullopt) << "another type";
    EXPECT_EQ(add(xtream("http://a.test/list.m3u", "v", "p")).error, std::nullopt) << "another user";
    // The user matches once its spaces are trimmed, and the different password doesn't make it
    // another account. Four entries are stored by now, one below the limit, so the list limit
    // can't be what refuses this add.
    EXPECT_EQ(add(xtream("http://a.test/list.m3u", " u ", "q")).error,
              QStringLiteral("An Xtream account with this server and username already exists."));
}

TEST_F(PlaylistServiceTest, ProtectedEntryIsADuplicateToo)
{
    // Saved straight through the repository, so the entry is there without having passed the
    // service's own add.
    storeList({FreeCatalogSeeder::seededEntry(true)});
    EXPECT_EQ(addM3u(FreeCatalogSeeder::freeCatalogUrl()), QStringLiteral("A playlist with this URL already exists."));
}

TEST_F(PlaylistServiceTest, FiveOwnListsPlusTheFreeCatalogueAndThreeEnabled)
{
    storeList({FreeCatalogSeeder::seededEntry(true)});
    for (int i = 1; i <= 5; ++i) {
        const AddPlaylistOutcome outcome = add({.name = QStringLiteral("L%1").arg(i),
                                                .source = QStringLiteral("http://a.test/%1.m3u").arg(i)});
        // Stops at the first refusal, since the positions used below rely on all five adds having
        // worked.
        ASSERT_EQ(outcome.error, std::nullopt) << i;
        // Free catalogue + lists 1 and 2 fill the three enabled places.
        EXPECT_EQ(outcome.storedDisabled, i >= 3) << i;
    }
    const PlaylistSourceList list = stored();
    // One free catalogue entry plus five own lists: the catalogue doesn't use up one of the five
    // places. The check also guards the indexing that follows.
    ASSERT_EQ(list.size(), 6);
    EXPECT_EQ(PlaylistService::activeCount(list), 3);
    // The catalogue sits at index 0 and new entries are appended, so index 3 is L3, the first one
    // stored disabled.
    EXPECT_FALSE(list[3].enabled);
    EXPECT_FALSE(PlaylistService::canEnable(list, list[3]));
    EXPECT_TRUE(PlaylistService::canEnable(list, list[0])) << "turning off is always allowed";
    // The first own list became the only default.
    QStringList defaults;
    for (const PlaylistSource &entry : list)
        if (entry.isDefault)
            defaults << entry.name;
    EXPECT_EQ(defaults, QStringList{QStringLiteral("L1")});

    // L3 to L5 are disabled and still count, so a sixth own list is refused.
    EXPECT_EQ(addM3u(QStringLiteral("http://a.test/6.m3u")),
              kListLimit);
    // Adding doesn't return this text as an error: beyond three enabled entries the add succeeds
    // and reports storedDisabled.
    EXPECT_EQ(PlaylistService::activeLimitMessage(),
              kActiveLimit);
    EXPECT_EQ(stored().size(), 6);
}

TEST_F(PlaylistServiceTest, NewEntryFieldsIdsAndTimes)
{
    // Ids and times are derived from this value, so it is fixed before the first add and the adds
    // below bypass the helper that moves the clock.
    clock->setWallTime(QDateTime::fromMSecsSinceEpoch(1767225600000, Qt::UTC));
    storeList({FreeCatalogSeeder::seededEntry(true)});
    ASSERT_EQ(tt::waitFor(service.addPlaylist({.name = QStringLiteral(" Mine "), .source = QStringLiteral(" http://a.test/l.m3u "),
                                           .type = PlaylistType::m3u, .accessToken = QStringLiteral("  "),
                                           .xtreamUsername = QStringLiteral("ignored"),
                                           .xtreamPassword = QStringLiteral("ignored")}))
                      .error,
              std::nullopt);
    // Same millisecond: the id moves on instead of repeating.
    ASSERT_EQ(tt::waitFor(service.addPlaylist(xtream(" http://p.test:8080 ", " user ", " pw "))).error, std::nullopt);
    const PlaylistSourceList list = stored();
    ASSERT_EQ(list.size(), 3);
    const PlaylistSource &m3u = list[1];
    EXPECT_EQ(m3u.id, QStringLiteral("1767225600000"));
    EXPECT_EQ(m3u.name, QStringLiteral("Mine"));
    EXPECT_EQ(m3u.source, QStringLiteral("http://a.test/l.m3u"));
    // Credentials sent with an M3U request are dropped, and the blank token is stored as no value,
    // not as an empty string.
    EXPECT_EQ(m3u.xtreamUsername, std::nullopt);
    EXPECT_EQ(m3u.xtreamPassword, std::nullopt);
    EXPECT_EQ(m3u.accessToken, std::nullopt);
    EXPECT_EQ(m3u.epgUrl, std::nullopt);
    EXPECT_TRUE(m3u.enabled);
    // The catalogue entry was there first but is not a default, so the first own list still
    // becomes one.
    EXPECT_TRUE(m3u.isDefault);
    EXPECT_FALSE(list[0].isDefault);
    EXPECT_EQ(m3u.createdAt, m3u.updatedAt);
    EXPECT_EQ(m3u.createdAt.toMSecsSinceEpoch(), 1767225600000);
    const PlaylistSource &panel = list[2];
    // The clock hasn't moved, so 1767225600000 is already taken by the first entry and the next
    // free number is used.
    EXPECT_EQ(panel.id, QStringLiteral("1767225600001"));
    EXPECT_FALSE(panel.isDefault);
    EXPECT_EQ(panel.xtreamUsername, QStringLiteral("user"));
    EXPECT_EQ(panel.xtreamPassword, QStringLiteral("pw"));
    // Built from the trimmed server, user and password; the spaces in the request must not end up
    // in the query.
    EXPECT_EQ(panel.epgUrl, QStringLiteral("http://p.test:8080/xmltv.php?username=user&password=pw"));
}

TEST_F(PlaylistServiceTest, GuideAddressOfXmltvAndTypedOnes)
{
    ASSERT_EQ(add({.name = QStringLiteral("G"), .source = QStringLiteral(" https://g.test/guide.xml.gz "),
                   .type = PlaylistType::xmltv})
                      .error,
              std::nullopt);
    ASSERT_EQ(add({.name = QStringLiteral("M"), .source = QStringLiteral("http://a.test/l.m3u"),
                   .type = PlaylistType::m3u, .epgUrl = QStringLiteral(" http://e.test/e.xml ")})
                      .error,
              std::nullopt);
    const PlaylistSourceList list = stored();
    // For XMLTV the source is itself the guide, so the trimmed source is stored as the guide
    // address too.
    EXPECT_EQ(list[0].epgUrl, QStringLiteral("https://g.test/guide.xml.gz"));
    EXPECT_EQ(list[1].epgUrl, QStringLiteral("http://e.test/e.xml"));
}

TEST_F(PlaylistServiceTest, UpdateChecksDuplicatesAndFollowsDerivedGuideOnly)
{
    ASSERT_EQ(add(xtream("http://p.test", "u", "old")).error, std::nullopt);
    ASSERT_EQ(add(xtream("http://q.test", "v", "pw")).error, std::nullopt);
    PlaylistSourceList list = stored();
    // A copy that keeps the original name. After the rename, later updates start from a fresh
    // stored() entry, because building on this one would write the old name back.
    const PlaylistSource first = list[0];

    // Re-pointing onto the other entry's settings.
    EXPECT_EQ(tt::waitFor(service.updatePlaylist(first.copyWith({.source = QStringLiteral("http://q.test"),
                                                             .xtreamUsername = std::optional<QString>(QStringLiteral("v"))}))),
              QStringLiteral("A source with these settings already exists."));
    // Unchanged address: no duplicate of itself.
    EXPECT_EQ(tt::waitFor(service.updatePlaylist(first.copyWith({.name = QStringLiteral("Renamed")}))), std::nullopt);
    // A new password: the guide address derived from the old one follows it.
    EXPECT_EQ(tt::waitFor(service.updatePlaylist(stored()[0].copyWith({.xtreamPassword = std::optional<QString>(QStringLiteral("new"))}))),
              std::nullopt);
    list = stored();
    EXPECT_EQ(list[0].name, QStringLiteral("Renamed"));
    // The guide stored at first ended in the password "old"; it was derived, not typed, so it is
    // rebuilt with "new".
    EXPECT_EQ(list[0].epgUrl, QStringLiteral("http://p.test/xmltv.php?username=u&password=new"));
    // A typed guide stays whatever the credentials do.
    ASSERT_EQ(tt::waitFor(service.updatePlaylist(list[1].copyWith({.epgUrl = std::optional<QString>(QStringLiteral("http://mine.test/e.xml"))}))),
              std::nullopt);
    // Starts from the stored entry because list[1] still holds the derived guide, and saving that
    // would undo the typed one.
    ASSERT_EQ(tt::waitFor(service.updatePlaylist(stored()[1].copyWith({.xtreamPassword = std::optional<QString>(QStringLiteral("x"))}))),
              std::nullopt);
    EXPECT_EQ(stored()[1].epgUrl, QStringLiteral("http://mine.test/e.xml"));
    // A cleared guide is derived again; validation still applies on update.
    ASSERT_EQ(tt::waitFor(service.updatePlaylist(stored()[1].copyWith({.epgUrl = std::optional<QString>()}))), std::nullopt);
    // The rebuilt address carries "x", the password set two updates earlier, so derivation uses
    // the current credentials.
    EXPECT_EQ(stored()[1].epgUrl, QStringLiteral("http://q.test/xmltv.php?username=v&password=x"));
    // An explicit empty optional clears a field, whereas a field not named in copyWith keeps its
    // value.
    EXPECT_EQ(tt::waitFor(service.updatePlaylist(stored()[1].copyWith({.xtreamUsername = std::optional<QString>()}))),
              QStringLiteral("Username cannot be empty."));
}

TEST_F(PlaylistServiceTest, UpdateKeepsUnknownIdsAndLimitsAreNotChecked)
{
    // Fills the list up to the limit, so the updates below run while another add would be refused.
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(addM3u(QStringLiteral("http://a.test/%1.m3u").arg(i)), std::nullopt);
    const PlaylistSourceList before = stored();
    PlaylistSource ghost = before[0];
    ghost.id = QStringLiteral("nobody");
    // An id that matches nothing gives no error, yet nothing is written. The new address keeps the
    // duplicate check from refusing it first.
    EXPECT_EQ(tt::waitFor(service.updatePlaylist(ghost.copyWith({.source = QStringLiteral("http://z.test/z.m3u")}))), std::nullopt);
    EXPECT_EQ(stored().size(), 5);
    EXPECT_TRUE(stored()[0].sameFieldsAs(before[0]));
    // Uses the same address as the ghost, so it would be refused as a duplicate had the ghost been
    // stored. It also shows that a full list can still be edited.
    EXPECT_EQ(tt::waitFor(service.updatePlaylist(before[4].copyWith({.source = QStringLiteral("http://z.test/z.m3u")}))), std::nullopt);
    EXPECT_EQ(stored()[4].source, QStringLiteral("http://z.test/z.m3u"));
}

TEST_F(PlaylistServiceTest, AFailedSecureWriteIsReported)
{
    store.setAvailable(false);
    EXPECT_EQ(addM3u(QStringLiteral("http://a.test/l.m3u")), QStringLiteral("Could not save the source in the secure store."));
    // setEnabled answers with a plain bool, so failure shows as false without a text.
    EXPECT_FALSE(tt::waitFor(service.setEnabled(QStringLiteral("x"), false)));
}

TEST_F(PlaylistServiceTest, ConcurrentAddsFromTwoPagesKeepTheLimit)
{
    for (int i = 1; i <= 4; ++i)
        ASSERT_EQ(addM3u(QStringLiteral("http://a.test/%1.m3u").arg(i)), std::nullopt);
    // Has its own repository object, so the two services share just the underlying store.
    PlaylistService other{LocalPlaylistRepository()};
    // Both adds are started before either is waited for, which the blocking add helper can't do.
    // With four lists stored each would fit alone; if both checked the limit against those four,
    // six would be saved.
    auto first = service.addPlaylist({.name = QStringLiteral("X"), .source = QStringLiteral("http://x.test/x.m3u")});
    auto second = other.addPlaylist({.name = QStringLiteral("Y"), .source = QStringLiteral("http://y.test/y.m3u")});
    const AddPlaylistOutcome a = tt::waitFor(std::move(first));
    const AddPlaylistOutcome b = tt::waitFor(std::move(second));
    EXPECT_EQ(a.error, std::nullopt);
    // The add started first takes the fifth place, and the second has to see that entry when it
    // checks the limit.
    EXPECT_EQ(b.error, kListLimit);
    EXPECT_EQ(stored().size(), 5);
}

TEST_F(PlaylistServiceTest, ProviderNotifiesAfterRereadsAndNotOnErrors)
{
    ConfiguredPlaylists provider{service};
    int notifications = 0;
    QObject::connect(&provider, &ConfiguredPlaylists::changed, [&] { ++notifications; });
    tt::waitFor(provider.loadPlaylists());
    // A single load accounts for two notifications, while the successful add below brings one
    // more.
    EXPECT_EQ(notifications, 2);
    EXPECT_FALSE(provider.isLoading());
    // Taken while the list is empty, to check that the later add doesn't reach into lists already
    // handed out.
    const PlaylistSourceList kept = provider.playlists();
    EXPECT_EQ(tt::waitFor(provider.addPlaylist({.name = QStringLiteral("A"), .source = QStringLiteral("http://a.test/a.m3u")})).error,
              std::nullopt);
    EXPECT_EQ(notifications, 3);
    EXPECT_TRUE(kept.isEmpty()) << "a kept copy never changes";
    EXPECT_EQ(provider.playlists().size(), 1);
    // The same address again is refused as a duplicate, and the count must stay at 3 because
    // nothing changed.
    EXPECT_TRUE(tt::waitFor(provider.addPlaylist({.name = QStringLiteral("A"), .source = QStringLiteral("http://a.test/a.m3u")})).error);
    EXPECT_EQ(notifications, 3);
    EXPECT_TRUE(tt::waitFor(provider.deletePlaylist(provider.playlists()[0].id)));
    // The provider's list is up to date once the delete has finished, with no separate load by the
    // caller.
    EXPECT_TRUE(provider.playlists().isEmpty());
}

} // namespace
