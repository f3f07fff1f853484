// The advertisement service against a loopback manifest server: what a manifest gives,
// what is refused (and then neither applied nor stored), the cache file, the six-hour
// refresh and the time bounds of an ad.
#include "screens/ads/ads_service.h"
#include "platform/async/async.h"

#include "../../metadata/metadata_test_env.h"
#include "support/full_disk.h"
#include "support/qt_printing.h"
#include "support/wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <coroutine>
#include <utility>
#include <limits>

namespace tesk::testing {
namespace {

using namespace std::chrono_literals;

// Seven entries chosen against the fixture's clock: f is dropped because its image is blank once
// trimmed, which leaves six. Of those, c is a video, d ended the day before and e starts the next
// day, so b, a and g remain as active billboards. b has no type and g a null one, and both still
// count as billboards.
const QByteArray kGoodManifest = R"({"version":2,"ads":[
  {"id":"a","type":"BILLBOARD","image":"https://ads.example/a.png","title":"A","subtitle":"Sub A","link":"https://maker.example/a","priority":5,"duration":7.9},
  {"id":"b","image":"  https://ads.example/b.png  ","priority":1},
  {"id":"c","type":"video","image":"https://ads.example/c.png","priority":0},
  {"id":"d","image":"https://ads.example/d.png","until":"2025-12-31T23:59:59Z"},
  {"id":"e","image":"https://ads.example/e.png","from":"2026-01-02"},
  {"id":"f","image":"   ","priority":-1},
  {"id":null,"type":null,"image":"https://ads.example/g.png","title":null,"duration":null,"priority":1e12,"from":"not a date"}
]})";

// One ad with another image, so both the count (1 against 6) and the address tell which manifest
// is in force.
const QByteArray kOtherManifest = R"({"ads":[{"image":"https://ads.example/z.png","title":"Z"}]})";

// Keeps the order of the ads, so comparing the result checks the sorting as well as the selection.
QStringList images(const QList<HouseAd> &ads)
{
    QStringList list;
    for (const HouseAd &ad : ads)
        list << ad.image;
    return list;
}

// A manifest answer that comes once `gate` is open.
QCoro::Task<HttpRequest::Outcome> answerOnceOpen(std::shared_ptr<detail::SharedOutcome<void>> gate, QByteArray body)
{
    // An open gate is passed without suspending. Both parameters are taken by value, so the
    // coroutine's frame keeps the gate and the body alive while it waits.
    if (!gate->done)
        co_await detail::OutcomeAwaiter<void>(gate);
    HttpRequest::Outcome outcome;
    outcome.status = 200;
    outcome.body = body;
    co_return outcome;
}

// Sets `done` before resuming, so a later caller passes straight through. The waiters are moved
// out first, so nothing a resumed coroutine does to the gate's list can disturb the loop. They run
// inside this call, on the caller's stack.
void open(const std::shared_ptr<detail::SharedOutcome<void>> &gate)
{
    gate->done = true;
    for (std::coroutine_handle<> waiter : std::exchange(gate->waiters, {}))
        waiter.resume();
}

// Gives each test its own server, cache folder and virtual clock. Virtual time stands still until
// a test advances it, while network and file work is pumped in real time by `runUntil`.
class AdsTest : public ::testing::Test {
protected:
    AdsTest()
    {
        // The address is static, shared by every service in the process, so it must be set before
        // a service asks for its manifest.
        AdsService::setManifestAddress(server.url(QStringLiteral("/ads/manifest.json")).toString());
        cacheFile = folder.filePath(QStringLiteral("cache/tesk_ads_manifest.json"));
    }
    // Clears the shared address so that no later test inherits the port of a server that has gone.
    ~AdsTest() override { AdsService::setManifestAddress(QString()); }

    // With no `fetch` given, the service makes its own requests, which reach the loopback server;
    // a given one takes their place.
    std::unique_ptr<AdsService> makeService(AdsService::Fetch fetch = {})
    {
        return std::make_unique<AdsService>(nullptr, cacheFile, std::move(fetch));
    }
    // Measures its 10 s limit in real time, since the virtual clock would never reach it. The
    // condition is tested before the limit, so one that already holds succeeds without running any
    // events.
    bool runUntil(const std::function<bool()> &done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > 10'000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    // Takes ownership of the task, so a stored one must be moved in. It does not advance the
    // virtual clock: a task waiting for a timer needs `clock->advance` first, or the expectation
    // fails after 10 s.
    template <typename T>
    T finish(QCoro::Task<T> task)
    {
        EXPECT_TRUE(runUntil([&] { return task.isReady(); }));
        return tesk::testing::waitFor(std::move(task));
    }
    // The cache file's SHA-1, or "missing".
    QByteArray fileDigest() const
    {
        // "missing" can never equal a hexadecimal digest, so an absent file fails every comparison
        // with a real one.
        QFile file(cacheFile);
        if (!file.open(QIODevice::ReadOnly))
            return "missing";
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
    }
    // Polls rather than looking once, because `initialize` can end before the manifest has been
    // fetched and stored.
    bool fileHolds(const QByteArray &text) { return runUntil([&] { return fileDigest() == QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex(); }); }
    // Calling it again changes the answer for the requests that follow.
    void serve(Reply reply) { server.on("GET", QStringLiteral("/ads/manifest.json"), std::move(reply)); }

    FixedTimeZone zone; // Bogotá: local time is UTC-5
    ScopedManualClock clock; // 2026-01-01 12:00 UTC
    QTemporaryDir folder;
    LoopbackServer server;
    // Its `cache` folder does not exist at the start of a test; one that writes the file by hand
    // has to create it.
    QString cacheFile;
};

} // namespace

TEST_F(AdsTest, AManifestGivesTheActiveBillboardAdsByPriorityAndIsStored)
{
    serve(Reply::json(kGoodManifest));
    auto ads = makeService();
    QSignalSpy changed(ads.get(), &AdsService::changed);
    finish(ads->initialize());
    // The end of `initialize` does not mean the answer has arrived; the signal does.
    ASSERT_TRUE(runUntil([&] { return changed.count() == 1; }));

    EXPECT_EQ(ads->ads().size(), 6) << "the blank image is dropped, the others stay";
    const QList<HouseAd> billboard = ads->billboardAds();
    EXPECT_EQ(images(billboard), (QStringList{"https://ads.example/b.png", "https://ads.example/a.png",
                                              "https://ads.example/g.png"}))
            << "by priority; capitals in the type count; video, past and future ads are left out";
    const HouseAd &a = billboard[1];
    EXPECT_EQ(a.type, QStringLiteral("billboard"));
    // The fraction is cut, not rounded: 7.9 gives 7.
    EXPECT_EQ(a.duration, 7);
    EXPECT_EQ(a.title, QStringLiteral("A"));
    EXPECT_EQ(a.subtitle, QStringLiteral("Sub A"));
    EXPECT_EQ(a.link, QStringLiteral("https://maker.example/a"));
    const HouseAd &g = billboard[2];
    // A null duration falls back to 10.
    EXPECT_EQ(g.duration, 10);
    EXPECT_EQ(g.priority, std::numeric_limits<int>::max()) << "beyond the int range: held to it";
    EXPECT_FALSE(g.from) << "an unreadable date is no bound";
    EXPECT_FALSE(g.title);
    EXPECT_TRUE(fileHolds(kGoodManifest));
    // Checked again after the file is written: storing the manifest sends no second signal.
    EXPECT_EQ(changed.count(), 1);

    // A request is a plain GET of the address.
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].path, QStringLiteral("/ads/manifest.json"));
}

TEST_F(AdsTest, RefusedAnswersChangeNeitherTheAdsNorTheFile)
{
    serve(Reply::json(kGoodManifest));
    auto ads = makeService();
    finish(ads->initialize());
    ASSERT_TRUE(fileHolds(kGoodManifest));
    ASSERT_TRUE(runUntil([&] { return ads->ads().size() == 6; }));
    const QByteArray digest = fileDigest();
    // Created after the first load has settled, so any signal it counts comes from a refused
    // answer.
    QSignalSpy changed(ads.get(), &AdsService::changed);

    // Each body would give a list of one ad if it were accepted, or is broken as a whole, so a
    // size still at 6 shows the refusal. One bad element refuses the entire manifest, even beside
    // a sound one.
    const struct {
        const char *what;
        Reply reply;
    } cases[] = {
            {"duration as a string", Reply::json(R"({"ads":[{"image":"https://x.example/1.png","duration":"10"}]})")},
            {"an element that is no object", Reply::json(R"({"ads":[{"image":"https://x.example/1.png"},"x"]})")},
            {"ads that is no list", Reply::json(R"({"ads":{"image":"https://x.example/1.png"}})")},
            {"a top level that is no object", Reply::json(R"([{"image":"https://x.example/1.png"}])")},
            {"not JSON", Reply::json("{\"ads\":[")},
            {"malformed UTF-8", Reply::json("{\"ads\":[{\"image\":\"https://x.example/\xff.png\"}]}")},
            {"304", Reply::statusOnly(304)},
            {"500 with a good body", Reply::json(kOtherManifest, 500)},
            {"201 with a good body", Reply::json(kOtherManifest, 201)},
    };
    for (const auto &c : cases) {
        serve(c.reply);
        // Starting from zero proves that this refresh really asked; without a request, unchanged
        // ads would show nothing.
        server.clearRequests();
        finish(ads->refresh());
        EXPECT_EQ(server.requestCount(), 1) << c.what;
        EXPECT_EQ(ads->ads().size(), 6) << c.what;
        EXPECT_EQ(fileDigest(), digest) << c.what << ": a refused manifest must not replace the good copy";
    }
    EXPECT_EQ(changed.count(), 0);

    // The head does not come within 10 s of the request: given up, nothing changes.
    serve(Reply::json(kOtherManifest).delayed(1h));
    server.clearRequests();
    auto stalled = ads->refresh();
    // Virtual time has not moved since the refresh began, so this is also the moment of its
    // request.
    const qint64 start = clock->monotonicMs();
    ASSERT_TRUE(server.waitForRequests(1));
    // The connect stage is 8 s; once the request is out, the head has 10 s of its own.
    ASSERT_TRUE(runUntil([&] { return clock->nextDueMs() == start + 10'000; })) << "the head bound never started";
    // One millisecond short of the bound, then the last one: 9'999 + 1 = 10'000. Advancing before
    // the head's timer is set could trip the 8 s connect stage instead.
    clock->advance(9'999);
    EXPECT_FALSE(stalled.isReady());
    clock->advance(1);
    finish(std::move(stalled));
    EXPECT_EQ(ads->ads().size(), 6);
    EXPECT_EQ(fileDigest(), digest);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(AdsTest, AManifestWithoutAdsEmptiesTheListAndTheFileServesTheNextStart)
{
    serve(Reply::json(kGoodManifest));
    auto first = makeService();
    finish(first->initialize());
    ASSERT_TRUE(fileHolds(kGoodManifest));

    // The next start: the server never answers, the ads come from the file at once.
    serve(Reply::json(kOtherManifest).delayed(1h));
    auto second = makeService();
    // Ends although the server is holding its answer back, so the three ads can only come from the
    // file.
    finish(second->initialize());
    EXPECT_EQ(second->billboardAds().size(), 3);
    // The count includes the first service's request; the second one shows that a start served
    // from the file still asks the server.
    ASSERT_TRUE(server.waitForRequests(2));

    // A missing list and a null one are both valid and mean no ads, unlike a list of the wrong
    // type. The second round finds the ads already empty and still expects one signal and a newly
    // stored file.
    for (const QByteArray &empty : {QByteArray(R"({"version":3})"), QByteArray(R"({"ads":null})")}) {
        serve(Reply::json(empty));
        QSignalSpy changed(first.get(), &AdsService::changed);
        finish(first->refresh());
        EXPECT_TRUE(first->ads().isEmpty()) << empty.constData();
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(fileHolds(empty));
    }
}

// The stored manifest serves the next start: a full disk must not leave it empty.
TEST_F(AdsTest, AFullDiskKeepsTheStoredManifest)
{
    serve(Reply::json(kGoodManifest));
    auto ads = makeService();
    finish(ads->initialize());
    ASSERT_TRUE(fileHolds(kGoodManifest));
    const QByteArray stored = fileDigest();

    serve(Reply::json(kOtherManifest));
    {
        tesk::testing::FullDisk full(QFileInfo(cacheFile).absolutePath());
        // The counter is static and may already hold refusals, so the difference is what matters.
        const int refusedBefore = tesk::testing::FullDisk::refusals();
        // A refresh has ended once its manifest is stored, or could not be.
        finish(ads->refresh());
        EXPECT_EQ(ads->billboardAds().size(), 1) << "the new ads are shown all the same";
        // Proves that a write was tried and refused; otherwise the unchanged file could mean that
        // nothing was written at all.
        EXPECT_GT(tesk::testing::FullDisk::refusals(), refusedBefore);
        EXPECT_EQ(fileDigest(), stored);
    }
    // The disk has room again once `full` has left its scope. The same manifest, already shown, is
    // still written.
    finish(ads->refresh());
    EXPECT_TRUE(fileHolds(kOtherManifest));
}

TEST_F(AdsTest, WithoutAnAddressNothingIsRequestedAndTheFileStillServes)
{
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("cache"))));
    QFile file(cacheFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kGoodManifest);
    file.close();
    // Undoes the address set by the fixture's constructor, before the service exists.
    AdsService::setManifestAddress(QString());
    int fetches = 0;
    auto ads = makeService([&fetches](QString, HttpRequest::Options) -> QCoro::Task<HttpRequest::Outcome> {
        ++fetches;
        co_return HttpRequest::Outcome{};
    });
    finish(ads->initialize());
    EXPECT_EQ(ads->billboardAds().size(), 3);
    finish(ads->refresh());
    // A whole refresh period passes, so a timer that ignored the empty address would have asked by
    // now.
    clock->advance(AdsService::kRefreshMs);
    finish(ads->refresh());
    EXPECT_EQ(fetches, 0);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AdsTest, TheManifestIsAskedForAgainEverySixHours)
{
    serve(Reply::json(kGoodManifest));
    auto ads = makeService();
    const qint64 start = clock->monotonicMs();
    finish(ads->initialize());
    finish(ads->initialize()); // a second call does nothing
    ASSERT_TRUE(server.waitForRequests(1));
    // Waits until the request's own timers have gone, so that the next due time read below belongs
    // to the refresh. A second timer from the repeated `initialize` would make the count 2.
    ASSERT_TRUE(runUntil([&] { return clock->pendingCount() == 1; })) << "only the refresh timer waits";
    // Six hours in milliseconds: 6 x 3,600 x 1,000 = 21,600,000.
    EXPECT_EQ(clock->nextDueMs(), start + 21'600'000);
    // One second short of the period, so the next step of 1'000 is what sets off the second
    // request.
    clock->advance(21'599'000);
    EXPECT_EQ(server.requestCount(), 1);
    clock->advance(1'000);
    ASSERT_TRUE(server.waitForRequests(2));
    ads->dispose();
    ASSERT_TRUE(runUntil([&] { return clock->pendingCount() == 0; }));
    clock->advance(21'600'000);
    EXPECT_EQ(server.requestCount(), 2) << "disposed: no more refreshes";
}

// Two refreshes at once: the earlier one answered last does not bring back the
// manifest the later one replaced.
TEST_F(AdsTest, AnEarlierRefreshAnsweredLastLeavesTheLaterManifest)
{
    const auto held = std::make_shared<detail::SharedOutcome<void>>();
    const auto opened = std::make_shared<detail::SharedOutcome<void>>();
    opened->done = true;
    int asked = 0;
    // The order of the calls picks the answer: the first waits at the closed gate with the good
    // manifest, the second gets the other one at once.
    auto service = makeService([&](QString, HttpRequest::Options) {
        return ++asked == 1 ? answerOnceOpen(held, kGoodManifest) : answerOnceOpen(opened, kOtherManifest);
    });
    // The task runs as soon as it is called, so it takes the first answer before the second
    // refresh starts.
    QCoro::Task<> earlier = service->refresh();
    finish(service->refresh());
    ASSERT_EQ(asked, 2);
    EXPECT_EQ(images(service->billboardAds()), QStringList{"https://ads.example/z.png"});
    // Lets the older answer through after the newer manifest is already in force.
    open(held);
    finish(std::move(earlier));
    EXPECT_EQ(images(service->billboardAds()), QStringList{"https://ads.example/z.png"});
}

TEST_F(AdsTest, BoundsAreInclusiveToTheSecondInEveryZoneForm)
{
    // Now: 2026-01-01 12:00:00 UTC, 07:00:00 in Bogotá.
    const struct {
        const char *field;
        const char *time;
        bool active;
    } cases[] = {
            {"from", "2026-01-01T12:00:00Z", true},      {"from", "2026-01-01T12:00:01Z", false},
            {"until", "2026-01-01T12:00:00Z", true},     {"until", "2026-01-01T11:59:59Z", false},
            {"from", "2026-01-01T14:00:00+02:00", true}, {"from", "2026-01-01T14:00:01+02:00", false},
            {"until", "2026-01-01T07:00:00", true},      {"until", "2026-01-01T06:59:59", false},
            {"from", "2026-01-01T07:00:00.000", true},   {"from", "2026-01-01T07:00:01", false},
            {"until", "2026-01-01", false},              {"from", "2026-01-01", true},
            {"until", "2026-01-02", true},               {"from", "2026-01-01T25:00:00", true},
    };
    // Times without a zone are local, so 07:00:00 equals 12:00 UTC, as does 14:00:00+02:00. A bare
    // date means local midnight: `until` 2026-01-01 ended at 05:00 UTC and is past, while
    // 2026-01-02 is still ahead. Hour 25 does not roll over to 01:00 the next day, which would
    // leave the ad inactive.
    for (const auto &c : cases) {
        const QByteArray manifest = QByteArray(R"({"ads":[{"image":"https://ads.example/t.png",")") + c.field
                                    + "\":\"" + c.time + "\"}]}";
        // Parses the text directly, without service or server; `isActiveNow` then judges the bound
        // by the fixture's clock and zone.
        const std::optional<QList<HouseAd>> ads = readAdsManifestText(manifest);
        ASSERT_TRUE(ads && ads->size() == 1) << c.time;
        EXPECT_EQ(ads->first().isActiveNow(), c.active) << c.field << " " << c.time;
    }
}

} // namespace tesk::testing
