/*
 * Drives the coordinator that finds a playlist's guide address, downloads the guide, stores it and
 * publishes it with a status. The fixture replaces the network with a coroutine that sleeps on a
 * hand-moved clock and answers from a table, so a test can act while a load is under way and then
 * call finishLoads() to run it out. Results are read from the shared EpgCache and EpgStatusService
 * instances, the captured log lines and the list of requested addresses. The last test checks the
 * status texts in two languages without any load.
 */
#include "content/epg/epg_load_coordinator.h"

#include "content/account/playlist_account_store.h"
#include "content/epg/epg_cache_repository.h"
#include "content/playlists/local_playlist_repository.h"
#include "content/epg/epg_cache.h"
#include "content/epg/epg_status_service.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "support/log_capture.h"
#include "support/qt_printing.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"
#include "support/time_units.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tesk;
using tesk::testing::kHour;
using tesk::testing::LogCapture;

namespace {

// Goes into the guide addresses below and is registered with LogCapture in SetUp.
const QString kCoordinatorPassword = QStringLiteral("Co0rd-Secret");

// Writes back-to-back programmes of one hour on channel "c", the first starting at now. With two
// programmes they cover now to now + 1 h and now + 1 h to now + 2 h. A start in the past gives a
// guide that is already over.
QByteArray coordinatorGuide(qint64 now, int programmes)
{
    QByteArray xml = "<tv>";
    for (int i = 0; i < programmes; ++i) {
        // The time is printed in UTC to match the +0000 offset added after it. Without an am/pm
        // mark in the format, Qt's hh runs from 00 to 23.
        const auto time = [](qint64 ms) {
            return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1();
        };
        xml += "<programme channel=\"c\" start=\"" + time(now + i * kHour) + " +0000\" stop=\"" + time(now + (i + 1) * kHour)
            + " +0000\"><title>T</title></programme>";
    }
    return xml + "</tv>";
}

// Leaves epgUrl and the credentials unset, so each test adds just the ones whose effect it wants
// to see. The name "List " plus the id turns up again in a log line.
PlaylistSource coordinatorPlaylist(const char *id, PlaylistType type, const QString &address)
{
    PlaylistSource source;
    source.id = QString::fromUtf8(id);
    source.name = QStringLiteral("List ") + source.id;
    source.type = type;
    source.source = address;
    return source;
}

// Guide downloads that take a virtual second each and answer from `bodies` by address.
struct CoordinatorTest : ::testing::Test {
    tesk::testing::ScopedPreferences preferences;
    ScopedManualClock clock;
    // SecureStore keeps a plain pointer to this member between SetUp and TearDown.
    InMemorySecureStore store;
    QTemporaryDir dir;
    EpgCacheRepository cache{dir.path()};
    QStringList requested;
    QHash<QString, QByteArray> bodies;
    // Read after the download's sleep, as bodies is, so a test may still change the outcome while
    // the download is running.
    bool throwOnFetch = false;
    XmltvEpgAdapter::FetchBytes fetch;
    // The coordinator holds a raw pointer to this store. Being declared first, the store is
    // destroyed after the coordinator.
    std::unique_ptr<PlaylistAccountStore> accounts;
    std::unique_ptr<EpgLoadCoordinator> coordinator;

    // The in-memory secure store is installed before the account store is built, so it is in place
    // for whatever asks for the instance. The shared EpgCache lives longer than one test and is
    // emptied so that no guide is left over from the one before.
    void SetUp() override
    {
        LogCapture::registerSecret(kCoordinatorPassword);
        SecureStore::setInstance(&store);
        accounts = std::make_unique<PlaylistAccountStore>();
        // The address is taken by value, so it lives in the coroutine's own frame across the
        // sleep. It is recorded before the sleep, which lets tests wait for "requested is not
        // empty" as the sign that a download is running. An address without a body answers
        // nullopt.
        fetch = [this](QString url) -> QCoro::Task<std::optional<QByteArray>> {
            requested << url;
            co_await Clock::instance().sleep(std::chrono::milliseconds(1000)); // a slow download, on the test's clock
            // The message holds the full address on purpose: the failure test checks that it does
            // not reach the log.
            if (throwOnFetch)
                throw std::runtime_error(("connection to " + url + " refused").toStdString());
            if (!bodies.contains(url))
                co_return std::nullopt;
            co_return bodies.value(url);
        };
        // No check for the active playlist is passed here. The test about the active list builds
        // its own coordinator with one.
        coordinator = std::make_unique<EpgLoadCoordinator>(
            EpgLoadCoordinator::Services{accounts.get(), XmltvEpgAdapter::Services{&cache, fetch}});
        EpgCache::instance().update(EpgLibrary());
    }
    // Writes still under way are awaited while the store is installed; clearing the instance first
    // could leave them without a store.
    void TearDown() override
    {
        tesk::testing::waitFor(PlaylistAccountStore::flushWrites());
        SecureStore::setInstance(nullptr);
    }
    // Runs virtual time on until the coordinator is idle.
    void finishLoads()
    {
        // Each round moves virtual time on by one second, the length of one download, then lets
        // the event loop run until the coordinator is idle or sleeps again. Without that wait the
        // next step could come before the following sleep has begun. A load with two downloads
        // therefore takes two rounds, with 20 as the limit. A failed ASSERT leaves this helper but
        // not the calling test.
        for (int i = 0; i < 20 && (coordinator->busy() || clock->pendingCount() > 0); ++i) {
            clock->advance(1000);
            ASSERT_TRUE(QTest::qWaitFor([this] { return !coordinator->busy() || clock->pendingCount() > 0; }, 5000));
        }
    }
};

// Each step adds or removes one source of an address, so the result shows which source ranks
// higher. Nothing is downloaded.
TEST_F(CoordinatorTest, ResolvesTheGuideAddressInItsFixedOrder)
{
    const QString panel = QStringLiteral("http://panel.test:8080");
    PlaylistSource xtream = coordinatorPlaylist("1", PlaylistType::xtream, panel);
    xtream.xtreamUsername = QStringLiteral("user");
    xtream.xtreamPassword = kCoordinatorPassword;
    EXPECT_EQ(coordinator->resolveEpgUrl(xtream, std::nullopt),
              QStringLiteral("http://panel.test:8080/xmltv.php?username=user&password=") + kCoordinatorPassword);
    PlaylistSource noPassword = xtream;
    // A password of blanks counts as none, and without one no address is built from the
    // credentials.
    noPassword.xtreamPassword = QStringLiteral("  ");
    EXPECT_EQ(coordinator->resolveEpgUrl(noPassword, std::nullopt), std::nullopt);

    // A registered address beats the header and the credentials; the user's own wins over all.
    accounts->registerEpgSource(QStringLiteral("1"), QStringLiteral("http://registered.test/epg.xml"));
    // The playlist still has working credentials and now a header too, yet the address registered
    // for id 1 comes out.
    EXPECT_EQ(coordinator->resolveEpgUrl(xtream, QStringLiteral("#EXTM3U url-tvg=\"http://header.test/g.xml\"\n")),
              QStringLiteral("http://registered.test/epg.xml"));
    // The registration for id 1 is still there, so this shows the playlist's own address beating
    // it. The blanks around it are trimmed.
    xtream.epgUrl = QStringLiteral(" http://mine.test/epg.xml ");
    EXPECT_EQ(coordinator->resolveEpgUrl(xtream, std::nullopt), QStringLiteral("http://mine.test/epg.xml"));

    // Nothing is registered under id 2, so the header of the playlist text decides.
    const PlaylistSource m3u = coordinatorPlaylist("2", PlaylistType::m3u, QStringLiteral("http://host.test/lists/a.m3u"));
    EXPECT_EQ(coordinator->resolveEpgUrl(m3u, QStringLiteral("#EXTM3U x-tvg-url=\"http://header.test/g.xml\"\n")),
              QStringLiteral("http://header.test/g.xml"));
    // Without a header the guide is guessed next to the playlist: the last part of the path,
    // a.m3u, is replaced by epg.xml.
    EXPECT_EQ(coordinator->resolveEpgUrl(m3u, std::nullopt), QStringLiteral("http://host.test/lists/epg.xml"));
    // A playlist of type xmltv is itself the guide, so its trimmed source address is used.
    EXPECT_EQ(coordinator->resolveEpgUrl(coordinatorPlaylist("3", PlaylistType::xmltv, QStringLiteral(" http://x.test/tv.xml ")),
                                         std::nullopt),
              QStringLiteral("http://x.test/tv.xml"));
    // This type offers no address to derive, and the answer is nullopt rather than an empty
    // string.
    EXPECT_EQ(coordinator->resolveEpgUrl(coordinatorPlaylist("4", PlaylistType::jellyfin, QStringLiteral("http://jf.test")),
                                         std::nullopt),
              std::nullopt);
}

TEST_F(CoordinatorTest, StatusFollowsEachLoadAndTimingLinesMaskTheAddress)
{
    // The port is part of what the log may show and the query is not: the expected lines below end
    // in guide.test:8000.
    const QString url = QStringLiteral("https://guide.test:8000/xmltv.php?password=") + kCoordinatorPassword;
    bodies.insert(url, coordinatorGuide(clock->nowMs(), 3));
    PlaylistSource source = coordinatorPlaylist("7", PlaylistType::xmltv, QString()); // no playlist address: no siblings
    source.epgUrl = url;
    LogCapture::clear();

    // The status is checked without letting the event loop run, so scheduleLoad has to set it
    // before it returns.
    coordinator->scheduleLoad(source);
    EXPECT_EQ(EpgStatusService::instance().status(), EpgStatus::loading);
    // A second load of the same playlist while it runs is refused and changes nothing.
    const EpgLoadResult refused = tesk::testing::waitFor(coordinator->loadForPlaylist(source));
    // The refusal arrives although virtual time stands still, so the second call does not wait for
    // the running download.
    EXPECT_EQ(refused.message, QStringLiteral("EPG load already in progress"));
    finishLoads();
    // One request in total: the refused load did not download anything.
    EXPECT_EQ(requested, QStringList{url});
    EXPECT_EQ(EpgStatusService::instance().status(), EpgStatus::ready);
    EXPECT_EQ(EpgStatusService::instance().programmes(), 3);
    QStringList loadLines;
    // Other timing lines may be logged during a load, so just the start and result lines are
    // picked out.
    for (const QString &line : LogCapture::perfTexts()) {
        if (line.startsWith(QStringLiteral("EPG load")) || line.startsWith(QStringLiteral("EPG result")))
            loadLines << line;
    }
    EXPECT_EQ(loadLines,
              (QStringList{QStringLiteral("EPG load START url=guide.test:8000"),
                           QStringLiteral("EPG result state=success channels=1 programmes=3 url=guide.test:8000")}));

    // A guide with nothing in the window.
    clock->advance(13 * kHour);
    // Thirteen hours have passed, more than the twelve for which a stored guide is fresh, so the
    // load downloads again. The single programme ran from 30 to 29 hours ago, which leaves a valid
    // guide with nothing to show.
    bodies.insert(url, coordinatorGuide(clock->nowMs() - 30 * kHour, 1));
    // Detached rather than awaited: waiting here would block on a sleep that ends only when
    // finishLoads() moves the clock.
    tesk::detach(discardResult(coordinator->loadForPlaylist(source)), "test load");
    finishLoads();
    EXPECT_EQ(EpgStatusService::instance().status(), EpgStatus::noProgrammes);

    // Nothing to load from.
    const EpgLoadResult none = tesk::testing::waitFor(
        coordinator->loadForPlaylist(coordinatorPlaylist("8", PlaylistType::plex, QStringLiteral("http://plex.test")), std::nullopt));
    // With no address there is no download and no sleep, so this load can be awaited directly.
    EXPECT_EQ(none.message, QStringLiteral("No EPG URL configured"));
    EXPECT_EQ(EpgStatusService::instance().status(), EpgStatus::notConfigured);
    EXPECT_TRUE(LogCapture::perfTexts().contains(QStringLiteral("EPG notConfigured — sin URL para \"List 8\"")));
}

// A download that throws must do three things: pass the exception to the caller, set the status to
// unreachable and leave the coordinator free for the next load.
TEST_F(CoordinatorTest, AFailingLoadIsUnreachableInOurOwnWordsAndClearsBusy)
{
    PlaylistSource source = coordinatorPlaylist("9", PlaylistType::m3u, QString());
    source.epgUrl = QStringLiteral("http://guide.test/epg.xml?password=") + kCoordinatorPassword;
    throwOnFetch = true;
    LogCapture::clear();
    bool failed = false;
    // The lambda captures nothing and takes the playlist by value, so the suspended coroutine
    // depends on no closure. The flag is a local of the test, which runs the load to its end
    // before it returns.
    auto run = [](EpgLoadCoordinator *c, PlaylistSource s, bool *out) -> QCoro::Task<> {
        try {
            co_await c->loadForPlaylist(std::move(s));
        } catch (...) {
            *out = true;
        }
    };
    tesk::detach(run(coordinator.get(), source, &failed), "test load");
    finishLoads();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(coordinator->busy());
    EXPECT_EQ(EpgStatusService::instance().status(), EpgStatus::unreachable);
    const QStringList lines = LogCapture::perfTexts();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("EPG unreachable: ")));
    // The exception text named the address, so the logged reason has to be worded by the
    // coordinator and not copied from what().
    EXPECT_FALSE(lines.last().contains(QStringLiteral("guide.test")));
}

// Only one wish is kept while a load runs. Of the three lists the first loads, the second is
// dropped unseen and the third follows when the first ends.
TEST_F(CoordinatorTest, ARequestForAnotherPlaylistDuringALoadRunsWhenItEnds)
{
    PlaylistSource first = coordinatorPlaylist("1", PlaylistType::m3u, QString());
    first.epgUrl = QStringLiteral("http://one.test/epg.xml");
    PlaylistSource second = coordinatorPlaylist("2", PlaylistType::m3u, QString());
    second.epgUrl = QStringLiteral("http://two.test/epg.xml");
    PlaylistSource third = coordinatorPlaylist("3", PlaylistType::m3u, QString());
    third.epgUrl = QStringLiteral("http://three.test/epg.xml");
    // The first list has no body, so its download yields nothing. The waiting load must start all
    // the same, and the ready status at the end comes from the third list.
    bodies.insert(*third.epgUrl, coordinatorGuide(clock->nowMs(), 2));

    coordinator->scheduleLoad(first);
    coordinator->scheduleLoad(second);
    coordinator->scheduleLoad(third); // the latest wish replaces the pending one
    finishLoads();
    EXPECT_EQ(requested.first(), *first.epgUrl);
    EXPECT_FALSE(requested.contains(*second.epgUrl));
    EXPECT_TRUE(requested.contains(*third.epgUrl));
    EXPECT_EQ(EpgStatusService::instance().status(), EpgStatus::ready);

    // The same playlist and address again while it loads is simply refused.
    requested.clear();
    // Past the twelve hours of freshness, so the third list has to be downloaded again and the
    // number of requests means something.
    clock->advance(13 * kHour);
    coordinator->scheduleLoad(third);
    coordinator->scheduleLoad(third);
    finishLoads();
    // Exactly one request: the second call neither ran alongside the first nor was queued to run
    // after it.
    EXPECT_EQ(requested.count(*third.epgUrl), 1);
}

// The guide shown is always the active list's: a guide that arrives for a list the
// user left or deleted meanwhile is neither stored nor shown, and a list without a
// guide shows none rather than the previous list's programmes.
TEST_F(CoordinatorTest, OnlyTheActiveListsGuideIsStoredAndShown)
{
    // This coordinator also gets the check that compares a playlist with the stored active one.
    // The isDefault flags saved through the repository below decide which list that is.
    coordinator = std::make_unique<EpgLoadCoordinator>(EpgLoadCoordinator::Services{
            accounts.get(), XmltvEpgAdapter::Services{&cache, fetch}, EpgLoadCoordinator::storedActivePlaylistCheck()});
    PlaylistSource a = coordinatorPlaylist("a", PlaylistType::m3u, QString());
    a.epgUrl = QStringLiteral("http://a.test/epg.xml");
    a.isDefault = true;
    PlaylistSource b = coordinatorPlaylist("b", PlaylistType::m3u, QString());
    b.epgUrl = QStringLiteral("http://b.test/epg.xml");
    bodies.insert(*a.epgUrl, coordinatorGuide(clock->nowMs(), 3));
    bodies.insert(*b.epgUrl, coordinatorGuide(clock->nowMs(), 2));
    LocalPlaylistRepository repository;
    ASSERT_TRUE(tesk::testing::waitFor(repository.save({a, b})));

    // List a is deleted while its guide downloads; b becomes the active list.
    coordinator->scheduleLoad(a);
    // The lists are changed once the download has begun, so the load started for a list that was
    // active and ends for one that no longer exists.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !requested.isEmpty(); }, 5000));
    b.isDefault = true;
    ASSERT_TRUE(tesk::testing::waitFor(repository.save({b})));
    // The stored guide is removed before the load ends. An entry found afterwards could therefore
    // only have been written by the late load.
    tesk::testing::waitFor(cache.remove(QStringLiteral("a")));
    finishLoads();
    EXPECT_EQ(tesk::testing::waitFor(cache.get(QStringLiteral("a"))), std::nullopt) << "the deleted list's guide came back";
    EXPECT_FALSE(EpgCache::instance().library().hasPrograms());

    // The active list's guide is stored and shown.
    coordinator->scheduleLoad(b);
    finishLoads();
    EXPECT_TRUE(tesk::testing::waitFor(cache.get(QStringLiteral("b"))).has_value());
    // Two programmes is the size of b's guide; a's has three, so the count tells whose guide is
    // shown.
    EXPECT_EQ(EpgCache::instance().library().programCount(), 2);

    // Switching to a list without a guide leaves no guide shown.
    PlaylistSource c = coordinatorPlaylist("c", PlaylistType::jellyfin, QStringLiteral("http://jf.test"));
    c.isDefault = true;
    ASSERT_TRUE(tesk::testing::waitFor(repository.save({c})));
    // The load finds no address and ends at once, but it still has to empty the shown guide, or
    // b's programmes would stay under list c.
    tesk::testing::waitFor(coordinator->loadForPlaylist(c));
    EXPECT_FALSE(EpgCache::instance().library().hasPrograms());
}

// Others wait for a running load of the same address instead of downloading it again;
// an edit of the shown list's address forgets the guide it led to, another list's edit
// leaves it shown.
TEST_F(CoordinatorTest, WaitersOfALoadAndForgettingTheShownListsGuide)
{
    PlaylistSource a = coordinatorPlaylist("a", PlaylistType::m3u, QString());
    a.epgUrl = QStringLiteral("http://a.test/epg.xml");
    bodies.insert(*a.epgUrl, coordinatorGuide(clock->nowMs(), 3));

    bool idleWaitEnded = false;
    // The closure holds this and has to outlive the suspended coroutines. As a named local it
    // lasts to the end of the test; a temporary would not.
    auto waitFor = [this](QString url, bool *ended) -> QCoro::Task<> {
        co_await coordinator->untilLoadOfEnds(std::move(url));
        *ended = true;
    };
    // A coroutine started this way runs at once up to its first real suspension. That is why the
    // flag can be checked on the next line without the event loop.
    tesk::detach(waitFor(*a.epgUrl, &idleWaitEnded), "idle wait");
    EXPECT_TRUE(idleWaitEnded); // nothing loads: no wait at all

    coordinator->scheduleLoad(a);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !requested.isEmpty(); }, 5000));
    bool sameEnded = false;
    bool otherEnded = false;
    // The blanks around the address are ignored in the comparison, so this waiter belongs to the
    // running load.
    tesk::detach(waitFor(QStringLiteral(" http://a.test/epg.xml "), &sameEnded), "same address");
    tesk::detach(waitFor(QStringLiteral("http://b.test/epg.xml"), &otherEnded), "other address");
    // A load of some other address is no reason to wait, so this one ends immediately.
    EXPECT_TRUE(otherEnded);
    EXPECT_FALSE(sameEnded);
    finishLoads();
    // The waiter may resume a turn of the event loop after the coordinator turns idle, hence the
    // extra wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sameEnded; }, 5000));
    EXPECT_TRUE(EpgCache::instance().library().hasPrograms()); // it ended with the guide in place
    EXPECT_EQ(requested.size(), 1);

    // The guide shown came from list a, so forgetting b's must leave its three programmes in
    // place, while forgetting a's empties the cache.
    coordinator->forgetGuideOf(QStringLiteral("b"));
    EXPECT_EQ(EpgCache::instance().library().programCount(), 3);
    coordinator->forgetGuideOf(QStringLiteral("a"));
    EXPECT_FALSE(EpgCache::instance().library().hasPrograms());
}

// One row for each status, with the long label and the short rail text in both languages. Several
// statuses share a rail text, so the label is what tells them apart.
TEST(EpgStatusService, LabelsAndRailMessagesInSpanishAndEnglish)
{
    struct Row {
        EpgStatus status;
        const char *labelEs;
        const char *labelEn;
        const char *railEs;
        const char *railEn;
    };
    const Row rows[] = {
        {EpgStatus::notConfigured, "Sin EPG configurado", "No EPG set up", "EPG no disponible · verifica Ajustes",
         "EPG unavailable · check Settings"},
        {EpgStatus::loading, "Cargando…", "Loading…", "Cargando EPG…", "Loading EPG…"},
        {EpgStatus::unreachable, "No se pudo cargar", "Could not load", "EPG no disponible · verifica Ajustes",
         "EPG unavailable · check Settings"},
        {EpgStatus::noProgrammes, "El servidor no ofrece programación", "The server provides no schedule",
         "EPG no disponible · verifica Ajustes", "EPG unavailable · check Settings"},
        {EpgStatus::ready, "OK · 1523 programas", "OK · 1523 programs", "Sin programación para este canal",
         "No schedule for this channel"},
    };
    // A separate object, so the shared status the other tests read is not touched.
    EpgStatusService service(nullptr);
    // The locale applies to the whole process, so it is put back at the end for the tests that
    // follow.
    const QString saved = AppStrings::currentLocale();
    for (const Row &row : rows) {
        // The count 1523 is passed with each status, but only the ready label shows it. The status
        // is set once and read in both languages, so the texts must be made when asked for, not
        // when updated.
        service.update(row.status, std::nullopt, std::nullopt, 1523);
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        EXPECT_EQ(service.label(), QString::fromUtf8(row.labelEs));
        EXPECT_EQ(service.railMessage(), QString::fromUtf8(row.railEs));
        AppStrings::setCurrentLocale(QStringLiteral("en"));
        EXPECT_EQ(service.label(), QString::fromUtf8(row.labelEn));
        EXPECT_EQ(service.railMessage(), QString::fromUtf8(row.railEn));
    }
    AppStrings::setCurrentLocale(saved);
}

} // namespace
