// The loader with the real guide chain behind it (the guide bootstrap, the guide
// coordinator with its adapter and guide cache, the live screen's guide provider and
// the manager's loader) against a loopback host serving the lists and their guides.
#include "playlist/playlist_loader_test_support.h"

#include "content/epg/epg_cache_repository.h"
#include "content/epg/epg_bootstrap_service.h"
#include "content/epg/epg_cache.h"
#include "content/epg/epg_load_coordinator.h"
#include "content/epg/live_epg_service.h"
#include "playlist/manager/playlist_manager_loader.h"
#include "support/qt_printing.h"

#include <QDateTime>

#include <future>

using namespace tesk;
using namespace tesk::testing;

namespace {

constexpr qint64 kHourMs = 3'600'000;

// Two channels with guide ids.
QString channelList(const QString &base)
{
    return QStringLiteral("#EXTM3U\n#EXTINF:-1 tvg-id=\"uno.es\" group-title=\"Noticias\",Uno\n") + base
        + QStringLiteral("/live/1.ts\n#EXTINF:-1 tvg-id=\"dos.es\" group-title=\"Noticias\",Dos\n") + base
        + QStringLiteral("/live/2.ts\n");
}

// A guide with one programme on "uno.es" running now.
QByteArray guideWith(qint64 now, const QString &title)
{
    const auto stamp = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1()
            + " +0000";
    };
    return "<tv><channel id=\"uno.es\"><display-name>Uno</display-name></channel><programme channel=\"uno.es\" start=\""
        + stamp(now - kHourMs / 2) + "\" stop=\"" + stamp(now + kHourMs) + "\"><title>" + title.toUtf8()
        + "</title></programme></tv>";
}

// Holds a host handler until opened; opened at the latest when the test ends, so the
// host's thread is never left waiting.
struct Gate {
    std::promise<void> promise;
    std::shared_future<void> released = promise.get_future().share();
    bool opened = false;
    void open()
    {
        if (!std::exchange(opened, true))
            promise.set_value();
    }
    ~Gate() { open(); }
};

class PlaylistLoaderGuideTest : public PlaylistLoaderTest {
protected:
    void SetUp() override
    {
        PlaylistLoaderTest::SetUp();
        EpgCache::instance().update(EpgLibrary());
        guides = std::make_unique<EpgCacheRepository>(root.path() + QStringLiteral("/guides"));
        coordinator = std::make_unique<EpgLoadCoordinator>(EpgLoadCoordinator::Services{
                &accounts, XmltvEpgAdapter::Services{guides.get()}, EpgLoadCoordinator::storedActivePlaylistCheck()});
        LiveEpgService::Services liveServices;
        liveServices.accounts = &accounts;
        liveServices.sharedGuideLoad = [this](QString url) { return coordinator->untilLoadOfEnds(std::move(url)); };
        live = std::make_unique<LiveEpgService>(nullptr, liveServices);
        bootstrap = std::make_unique<EpgBootstrapService>(
                EpgBootstrapService::Services{coordinator.get(), live.get(), &accounts});
        guideChain = [this](PlaylistSource playlist, qint64 delayMs, std::optional<QString> discoveredEpgUrl,
                            std::optional<QString> m3uContent) {
            bootstrap->scheduleLoad(std::move(playlist), std::chrono::milliseconds(delayMs),
                                    std::move(discoveredEpgUrl), std::move(m3uContent));
        };
        guideLeaver = [this] { bootstrap->leaveActivePlaylist(); };
    }
    void TearDown() override
    {
        PlaylistLoaderTest::TearDown();
        bootstrap.reset();
        live.reset();
        coordinator.reset();
        EpgCache::instance().update(EpgLibrary());
    }

    // What the live screen shows for the channel "uno.es".
    QStringList liveTitles() const
    {
        QStringList out;
        for (const EpgSlot &slot : live->programsFor(QStringLiteral("uno.es"), QStringLiteral("Uno")))
            out << slot.title;
        return out;
    }
    // The manager's loader over the test's loader and guide chain.
    std::unique_ptr<RootPlaylistManagerLoader> makeManager()
    {
        return std::make_unique<RootPlaylistManagerLoader>(
                loader.get(), RootPlaylistManagerLoader::GuideServices{
                                      [this](QString id) { return guides->remove(std::move(id)); }, &accounts,
                                      coordinator.get()});
    }
    // Lists A (default) and B, served by the host with the same two channels, each
    // with its guide address (a path on the host).
    std::pair<PlaylistSource, PlaylistSource> twoLists(const QString &aGuide, const QString &bGuide)
    {
        host.on("GET", QStringLiteral("/a.m3u"), listReply(channelList(host.baseUrl()), "\"a1\""));
        host.on("GET", QStringLiteral("/b.m3u"), listReply(channelList(host.baseUrl() + QStringLiteral("/b")), "\"b1\""));
        PlaylistSource a = m3uSource(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("/a.m3u"));
        a.epgUrl = host.baseUrl() + aGuide;
        PlaylistSource b = m3uSource(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("/b.m3u"), false);
        b.epgUrl = host.baseUrl() + bGuide;
        return {a, b};
    }
    // Starts a switch to the list stored as active and samples what the live screen
    // shows for "uno.es" as the switch begins and at every turn of the event loop until
    // `until` holds after the switch ended; the titles seen, each once.
    QStringList titlesWhileSwitching(RootPlaylistManagerLoader &manager, const std::function<bool()> &until)
    {
        bool switched = false;
        auto switching = [](RootPlaylistManagerLoader *loader, bool *done) -> QCoro::Task<> {
            co_await loader->switchActivePlaylist();
            *done = true;
        };
        detach(switching(&manager, &switched), "the manager switches lists");
        QStringList seen;
        const auto sample = [&] {
            for (const QString &title : liveTitles())
                if (!seen.contains(title))
                    seen << title;
        };
        sample();
        EXPECT_TRUE(driveUntil([&] {
            sample();
            return switched && until();
        }));
        return seen;
    }
    // Every guide run of the loader, the bootstrap and the coordinator ended.
    void settleGuides()
    {
        settleAll();
        ASSERT_TRUE(driveUntil([this] { return !coordinator->busy(); }));
        settleAll();
    }

    std::unique_ptr<EpgCacheRepository> guides;
    std::unique_ptr<EpgLoadCoordinator> coordinator;
    std::unique_ptr<LiveEpgService> live;
    std::unique_ptr<EpgBootstrapService> bootstrap;
};

// A list with its guide address: the guide loads once, and the live screen asking
// while it downloads waits for it instead of downloading it a second time.
TEST_F(PlaylistLoaderGuideTest, AListsGuideReachesTheLiveScreenWithOneDownload)
{
    host.on("GET", QStringLiteral("/list.m3u"), listReply(channelList(host.baseUrl()), "\"l1\""));
    Gate gate;
    const QByteArray guide = guideWith(clock->nowMs(), QStringLiteral("Telediario"));
    host.on("GET", QStringLiteral("/guide.xml"), [released = gate.released, guide](const RecordedRequest &) {
        released.wait();
        return Reply::withBody(guide, "application/xml");
    });
    PlaylistSource list = m3uSource(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("/list.m3u"));
    list.epgUrl = host.baseUrl() + QStringLiteral("/guide.xml");
    store({list});
    loader = makeLoader();
    run(loader->loadActivePlaylist());
    ASSERT_EQ(loader->state(), PlaylistLoadState::success) << loader->statusLabel().toStdString();
    ASSERT_TRUE(driveUntil([&] { return !host.requestsTo(QStringLiteral("/guide.xml")).isEmpty(); }));

    bool answered = false;
    auto ask = [](LiveEpgService *provider, bool *done) -> QCoro::Task<> {
        co_await provider->loadForChannel(QStringLiteral("uno.es"), QStringLiteral("Uno"));
        *done = true;
    };
    detach(ask(live.get(), &answered), "the live screen asks for a channel's guide");
    gate.open();
    ASSERT_TRUE(driveUntil([&] { return answered; }));
    EXPECT_EQ(liveTitles(), QStringList{QStringLiteral("Telediario")});
    settleGuides();
    EXPECT_EQ(host.requestsTo(QStringLiteral("/guide.xml")).size(), 1);
    EXPECT_TRUE(wait(guides->get(QStringLiteral("a"))).has_value());
}

// An edit of the guide address loads the new guide (not the cached one of the old
// address); quick switches to another list and back end with the active list's guide.
TEST_F(PlaylistLoaderGuideTest, AnEditAndQuickSwitchesEndWithTheActiveListsGuide)
{
    const qint64 now = clock->nowMs();
    host.on("GET", QStringLiteral("/old.xml"), Reply::withBody(guideWith(now, QStringLiteral("Antes")), "application/xml"));
    host.on("GET", QStringLiteral("/new.xml"), Reply::withBody(guideWith(now, QStringLiteral("Ahora")), "application/xml"));
    Gate gate;
    const QByteArray otherGuide = guideWith(now, QStringLiteral("Otra lista"));
    host.on("GET", QStringLiteral("/b.xml"), [released = gate.released, otherGuide](const RecordedRequest &) {
        released.wait();
        return Reply::withBody(otherGuide, "application/xml");
    });
    auto [a, b] = twoLists(QStringLiteral("/old.xml"), QStringLiteral("/b.xml"));
    store({a, b});
    loader = makeLoader();
    run(loader->loadActivePlaylist());
    ASSERT_TRUE(driveUntil([&] { return liveTitles() == QStringList{QStringLiteral("Antes")}; }));
    settleGuides();

    // The manager saves a new guide address: it forgets the old guide, then refreshes.
    const std::unique_ptr<RootPlaylistManagerLoader> managerLoader = makeManager();
    RootPlaylistManagerLoader &manager = *managerLoader;
    a.epgUrl = host.baseUrl() + QStringLiteral("/new.xml");
    store({a, b});
    run(manager.forgetFoundGuide(a.id));
    run(manager.refreshPlaylist());
    ASSERT_TRUE(driveUntil([&] { return liveTitles() == QStringList{QStringLiteral("Ahora")}; }));
    settleGuides();

    // To B, whose guide is still on its way: B's channel, under the same guide id as
    // A's, shows none of A's programmes from the moment the switch begins.
    a.isDefault = false;
    b.isDefault = true;
    store({a, b});
    EXPECT_EQ(titlesWhileSwitching(manager, [&] { return !host.requestsTo(QStringLiteral("/b.xml")).isEmpty(); }),
              QStringList())
            << "the list left's guide showed for the new list's channel";
    // Straight back to A.
    a.isDefault = true;
    b.isDefault = false;
    store({a, b});
    run(manager.switchActivePlaylist());
    gate.open();
    settleGuides();
    EXPECT_EQ(liveTitles(), QStringList{QStringLiteral("Ahora")});
    EXPECT_EQ(wait(guides->get(QStringLiteral("b"))), std::nullopt) << "a guide of a list left was stored";
}

// Each switch shows the new list's own guide, read from its cache when it has one, and
// never the programmes of the list it left, not even for a moment.
TEST_F(PlaylistLoaderGuideTest, EachSwitchShowsOnlyTheNewListsOwnGuide)
{
    const qint64 now = clock->nowMs();
    host.on("GET", QStringLiteral("/a.xml"), Reply::withBody(guideWith(now, QStringLiteral("De A")), "application/xml"));
    host.on("GET", QStringLiteral("/b.xml"), Reply::withBody(guideWith(now, QStringLiteral("De B")), "application/xml"));
    auto [a, b] = twoLists(QStringLiteral("/a.xml"), QStringLiteral("/b.xml"));
    store({a, b});
    loader = makeLoader();
    run(loader->loadActivePlaylist());
    ASSERT_TRUE(driveUntil([&] { return liveTitles() == QStringList{QStringLiteral("De A")}; }));
    settleGuides();
    const std::unique_ptr<RootPlaylistManagerLoader> managerLoader = makeManager();
    RootPlaylistManagerLoader &manager = *managerLoader;

    struct Switch {
        bool toB;
        QString shown;
        QString left;
    };
    for (const Switch &step : {Switch{true, QStringLiteral("De B"), QStringLiteral("De A")},
                               Switch{false, QStringLiteral("De A"), QStringLiteral("De B")},
                               Switch{true, QStringLiteral("De B"), QStringLiteral("De A")}}) {
        a.isDefault = !step.toB;
        b.isDefault = step.toB;
        store({a, b});
        const QStringList seen =
                titlesWhileSwitching(manager, [&] { return liveTitles() == QStringList{step.shown}; });
        EXPECT_FALSE(seen.contains(step.left)) << "switching to " << (step.toB ? "B" : "A") << " showed "
                                               << step.left.toStdString();
        settleGuides();
    }
    // The later switches read each list's guide from its cache.
    EXPECT_EQ(host.requestsTo(QStringLiteral("/a.xml")).size(), 1);
    EXPECT_EQ(host.requestsTo(QStringLiteral("/b.xml")).size(), 1);
}

} // namespace
