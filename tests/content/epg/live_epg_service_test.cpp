#include "content/epg/live_epg_service.h"

#include "content/account/playlist_account_store.h"
#include "content/epg/epg_cache.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "support/gzip_codec.h"
#include "support/log_capture.h"
#include "support/nested_guide.h"
#include "support/qt_printing.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"
#include "support/time_units.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::kMinute;
using tesk::testing::kHour;

namespace {

const QString kLivePassword = QStringLiteral("L1ve-Secret");
const QString kUrl = QStringLiteral("http://guide.test/xmltv.php?username=u&password=") + kLivePassword;

QByteArray stamp(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1();
}

QByteArray liveProgramme(const QByteArray &channel, qint64 start, qint64 stop, const QByteArray &inner,
                     const QByteArray &offset = " +0000")
{
    return "<programme channel=\"" + channel + "\" start=\"" + stamp(start) + offset + "\" stop=\"" + stamp(stop) + offset
        + "\">" + inner + "</programme>";
}

QStringList slotTitles(const EpgSlotList &found)
{
    QStringList out;
    for (const EpgSlot &slot : found)
        out << slot.title;
    return out;
}

struct LiveProviderTest : ::testing::Test {
    tesk::testing::ScopedPreferences preferences;
    ScopedManualClock clock;
    InMemorySecureStore store;
    QStringList requested;
    QByteArray body;
    std::unique_ptr<PlaylistAccountStore> accounts;
    std::unique_ptr<LiveEpgService> provider;
    qint64 now = 0;
    std::optional<QString> activeId = QStringLiteral("5");
    // Stands in for the shared guide's load of an address: running while set.
    std::optional<QString> sharedLoading;
    std::shared_ptr<SingleFlight<>> sharedLoad = std::make_shared<SingleFlight<>>();
    bool releaseSharedLoad = false;

    void SetUp() override
    {
        tesk::testing::LogCapture::registerSecret(kLivePassword);
        SecureStore::setInstance(&store);
        accounts = std::make_unique<PlaylistAccountStore>();
        auto fetch = [this](QString url) -> QCoro::Task<std::optional<QByteArray>> {
            requested << url;
            co_await Clock::instance().sleep(std::chrono::milliseconds(1000)); // a slow download, on the test's clock
            co_return QByteArray(body); // a copy: co_return moves from a member
        };
        auto active = [this]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(activeId); // a copy: co_return moves from a member
        };
        auto shared = [this](QString url) -> QCoro::Task<> {
            if (sharedLoading == url)
                co_await sharedLoad->wait();
        };
        provider = std::make_unique<LiveEpgService>(nullptr,
                                                     LiveEpgService::Services{accounts.get(), fetch, active, shared});
        EpgCache::instance().update(EpgLibrary());
        now = clock->nowMs();
    }
    void TearDown() override
    {
        EpgCache::instance().update(EpgLibrary());
        tesk::testing::waitFor(PlaylistAccountStore::flushWrites());
        SecureStore::setInstance(nullptr);
    }
    // Loads the channel's guide through the provider's own download.
    void load(const QString &tvgId, const QString &name = QString())
    {
        bool done = false;
        auto run = [](LiveEpgService *p, QString id, QString n, bool *out) -> QCoro::Task<> {
            co_await p->loadForChannel(id, n);
            *out = true;
        };
        tesk::detach(run(provider.get(), tvgId, name, &done), "test load");
        while (!done) {
            clock->advance(1000);
            ASSERT_TRUE(QTest::qWaitFor([&] { return done || clock->pendingCount() > 0; }, 5000));
        }
    }
};

TEST_F(LiveProviderTest, ReadsItsOwnDownloadIntoThirteenHoursOfSlots)
{
    body = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><tv><channel id=\"abc1\"><display-name>x</display-name></channel>"
        + liveProgramme("ABC1", now + 2 * kHour, now + 3 * kHour, "<title>Later</title>")
        + liveProgramme("ABC1", now - 2 * kHour, now - 61 * kMinute, "<title>Ended 61 minutes ago</title>")
        + liveProgramme("ABC1", now - 2 * kHour, now - 59 * kMinute, "<title>Ended 59 minutes ago</title>")
        + liveProgramme("ABC1", now, now + kHour, "<title/><title> </title><title>Second</title><desc> D &amp; <![CDATA[E]]> </desc>")
        + liveProgramme("ABC1", now + 13 * kHour, now + 14 * kHour, "<title>Past the window</title>")
        + liveProgramme("sep", now, now + kHour, "<title>With a blank</title>", " +0100")
        + liveProgramme("sep", now, now + kHour, "<title>Without one</title>", "+0100")
        + "</tv>";
    provider->prepareForUrl(kUrl);
    load(QStringLiteral("abc-1"));
    EXPECT_TRUE(provider->loaded());
    // Found through the normalised key; a blank title before a filled one is the title.
    const EpgSlotList found = provider->programsFor(QStringLiteral("ABC-1"), QString());
    EXPECT_EQ(slotTitles(found), (QStringList{QStringLiteral("Ended 59 minutes ago"), QStringLiteral("Later")}));
    // "+0100" written right after the digits reads as UTC: an hour after the one with a blank.
    const EpgSlotList sep = provider->programsFor(QStringLiteral("sep"), QString());
    ASSERT_EQ(sep.size(), 2);
    EXPECT_EQ(sep[0].title, QStringLiteral("With a blank"));
    EXPECT_EQ(sep[1].start - sep[0].start, kHour);
}

TEST_F(LiveProviderTest, OwnDownloadKeysKeepEveryScriptAndTheFirstChannelAnswers)
{
    body = "<tv>" + liveProgramme("CGTN英语", now, now + kHour, "<title>English</title>")
        + liveProgramme("CGTN法语", now, now + kHour, "<title>French</title>")
        + liveProgramme("Первый", now, now + kHour, "<title>Russian</title>")
        + liveProgramme("name.b", now, now + kHour, "<title>Named B</title>")
        + liveProgramme("id.a", now, now + kHour, "<title>Id A</title>") + "</tv>";
    provider->prepareForUrl(kUrl);
    load(QStringLiteral("cgtn-x"));
    struct Case {
        const char *tvgId, *name, *expected;
    };
    const Case cases[] = {
        {"cgtn 法语", "", "French"},
        {"", "CGTN-英语", "English"},
        {"", "ПЕРВЫЙ", "Russian"},
        {"", "Второй", ""},
        {"", "湖南卫视", ""},
        // Both keys match: the channel that came first in the guide answers.
        {"ID-A", "Name B", "Named B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList titles = slotTitles(provider->programsFor(QString::fromUtf8(c.tvgId), QString::fromUtf8(c.name)));
        EXPECT_EQ(titles.join(u','), QString::fromUtf8(c.expected));
    }
}

TEST_F(LiveProviderTest, TitlesAndDescriptions)
{
    body = "<tv>" + liveProgramme("c", now, now + kHour, "<title/><title>After a self-closing one</title>")
        + liveProgramme("c", now + kHour, now + 2 * kHour,
                    "<title>First</title><title>Second</title><desc> D &amp; <![CDATA[<E>]]> </desc>")
        + "</tv>";
    provider->prepareForUrl(kUrl);
    load(QStringLiteral("c"));
    const EpgSlotList found = provider->programsFor(QStringLiteral("c"), QString());
    EXPECT_EQ(slotTitles(found), (QStringList{QStringLiteral("After a self-closing one"), QStringLiteral("First")}));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[1].desc, QStringLiteral("D & <E>"));
}

TEST_F(LiveProviderTest, TenChannelsShareOneDownload)
{
    body = "<tv>" + liveProgramme("c0", now, now + kHour, "<title>T</title>") + "</tv>";
    provider->prepareForUrl(kUrl);
    QSignalSpy spy(provider.get(), &LiveEpgService::changed);
    int done = 0;
    auto run = [](LiveEpgService *p, QString id, int *out) -> QCoro::Task<> {
        co_await p->loadForChannel(id, QString());
        ++*out;
    };
    for (int i = 0; i < 10; ++i)
        tesk::detach(run(provider.get(), QStringLiteral("c%1").arg(i), &done), "test load");
    // A second call for a channel already waiting returns at once.
    tesk::detach(run(provider.get(), QStringLiteral("c3"), &done), "test load");
    EXPECT_EQ(done, 1);
    clock->advance(1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 11; }, 5000));
    EXPECT_EQ(requested, QStringList{kUrl});
    EXPECT_EQ(spy.count(), 11); // the finished read, then each of the ten calls

    // Loaded: a channel with found needs nothing more.
    load(QStringLiteral("c0"));
    EXPECT_EQ(requested.size(), 1);
}

TEST_F(LiveProviderTest, TheSharedGuideAnswersFirstAndNeedsNoDownload)
{
    EpgProgramMap programs;
    programs.insert(QStringLiteral("espn.us"),
                    {EpgProgram{QStringLiteral("espn.us"), QStringLiteral("Shared"), std::nullopt, now, now + kHour, {}, {}}});
    EpgChannelMap channels;
    channels.insert(QStringLiteral("espn.us"), EpgChannel{QStringLiteral("espn.us"), QStringLiteral("ESPN"), {}});
    EpgCache::instance().update(EpgLibrary(channels, programs));
    provider->prepareForUrl(kUrl);
    tesk::testing::waitFor(provider->loadForChannel(QString(), QStringLiteral("ESPN HD")));
    EXPECT_TRUE(requested.isEmpty());
    EXPECT_TRUE(provider->loaded());
    EXPECT_EQ(slotTitles(provider->programsFor(QString(), QStringLiteral("ESPN HD"))), QStringList{QStringLiteral("Shared")});
}

TEST_F(LiveProviderTest, ANewAddressStopsARunningReadWhichKeepsNothing)
{
    // Two channels of 10,000 programmes each: within what a channel keeps.
    QByteArray xml = "<tv>";
    for (int i = 0; i < 20'000; ++i)
        xml += liveProgramme(i < 10'000 ? "c" : "d", now, now + kHour, "<title>T</title>");
    body = xml + "</tv>";
    provider->prepareForUrl(kUrl);
    bool done = false;
    auto run = [](LiveEpgService *p, bool *out) -> QCoro::Task<> {
        co_await p->loadForChannel(QStringLiteral("c"), QString());
        *out = true;
    };
    const quint64 yieldsBefore = yieldCount();
    tesk::detach(run(provider.get(), &done), "test load");
    clock->advance(1000);
    // The read gives way to the event loop before every 20,000th event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return yieldCount() > yieldsBefore; }, 5000));
    provider->prepareForUrl(QStringLiteral("http://other.test/epg.xml"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_TRUE(provider->ownSlots().isEmpty());
    EXPECT_FALSE(provider->loaded());

    // Read to the end, the same guide pauses about once per 20,000 events.
    const quint64 before = yieldCount();
    load(QStringLiteral("c"));
    EXPECT_TRUE(provider->loaded());
    EXPECT_EQ(provider->programsFor(QStringLiteral("c"), QString()).size(), 10'000);
    EXPECT_EQ(provider->programsFor(QStringLiteral("d"), QString()).size(), 10'000);
    EXPECT_GE(yieldCount() - before, 20'000 * 5 / 20'000);
}

TEST_F(LiveProviderTest, BrokenOrCompressedGuides)
{
    // A broken guide keeps what was read before the fault, sorted.
    body = "<tv>" + liveProgramme("c", now + kHour, now + 2 * kHour, "<title>Second</title>")
        + liveProgramme("c", now, now + kHour, "<title>First</title>") + "<programme><oops></tv>";
    provider->prepareForUrl(kUrl);
    load(QStringLiteral("c"));
    EXPECT_EQ(slotTitles(provider->programsFor(QStringLiteral("c"), QString())),
              (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));

    // A compressed body (a server's gzip encoding arrives as it was sent).
    body = tesk::testing::gzipCompress("<tv>" + liveProgramme("z", now, now + kHour, "<title>Zipped</title>") + "</tv>");
    provider->prepareForUrl(QStringLiteral("http://guide.test/other.xml"));
    load(QStringLiteral("z"));
    EXPECT_EQ(slotTitles(provider->programsFor(QStringLiteral("z"), QString())), QStringList{QStringLiteral("Zipped")});

    // Blank normalised keys match nothing.
    body = "<tv>" + liveProgramme("***", now, now + kHour, "<title>Stars</title>") + "</tv>";
    provider->prepareForUrl(QStringLiteral("http://guide.test/stars.xml"));
    load(QStringLiteral("***"));
    EXPECT_EQ(provider->programsFor(QStringLiteral("***"), QString()).size(), 1);
    EXPECT_TRUE(provider->programsFor(QStringLiteral("###"), QStringLiteral("+++")).isEmpty());
}

TEST_F(LiveProviderTest, ReadsTheGuideInItsDeclaredEncoding)
{
    body = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><tv>"
        + liveProgramme("w", now, now + kHour, "<title>\x93Ni\xF1os\x94 \x80</title><desc>Espa\xF1" "a</desc>") + "</tv>";
    provider->prepareForUrl(kUrl);
    load(QStringLiteral("w"));
    const EpgSlotList found = provider->programsFor(QStringLiteral("w"), QString());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].title, QStringLiteral("“Niños” €"));
    EXPECT_EQ(found[0].desc, QStringLiteral("España"));
}

// Each programme opened inside the title of the one before, 400 deep, around 4 MiB of
// text: one programme whose title keeps a start of that text, read on the UI thread in
// the memory of a flat guide.
TEST_F(LiveProviderTest, AProgrammeInsideATitleIsTextOfThatTitle)
{
    const QByteArray open = "<programme channel=\"n\" start=\"" + stamp(now) + " +0000\" stop=\"" + stamp(now + kHour)
        + " +0000\">";
    const QByteArray text(4 << 20, 'x');
    body = tesk::testing::gzipCompress(tesk::testing::nestedGuide(open, 400, text));
    provider->prepareForUrl(kUrl);
    load(QStringLiteral("n"));
    const EpgSlotList found = provider->programsFor(QStringLiteral("n"), QString());
    ASSERT_EQ(found.size(), 1);
    EXPECT_LT(found[0].title.size(), text.size());
    EXPECT_EQ(found[0].title, QString(found[0].title.size(), QLatin1Char('x')));
}

// The own download keeps what the shared guide keeps of a hostile guide: a channel id
// cut to 2,048 units, 10,440 programmes of a channel and 200,000 channels, the first
// ones in document order.
TEST_F(LiveProviderTest, AHostileGuideKeepsWhatTheSharedGuideKeeps)
{
    const QByteArray longId(1 << 20, 'x');
    body = "<tv>" + liveProgramme(longId + "-a", now, now + kHour, "<title>Long A</title>")
        + liveProgramme(longId + "-b", now + kHour, now + 2 * kHour, "<title>Long B</title>");
    for (int n = 0; n < 10'500; ++n)
        body += liveProgramme("flood", now + (n % 600) * kMinute, now + (n % 600 + 1) * kMinute,
                              "<title>F" + QByteArray::number(n) + "</title>");
    // With the two above, channels p0 to p199997 make 200,000.
    for (int n = 0; n < 200'010; ++n)
        body += liveProgramme("p" + QByteArray::number(n), now, now + kHour, "<title>T</title>");
    body += liveProgramme("p0", now + kHour, now + 2 * kHour, "<title>T again</title>") + "</tv>";
    provider->prepareForUrl(kUrl);
    // A long read on a busy machine: waited for until it ends, not step by step.
    auto done = std::make_shared<bool>(false);
    auto run = [](LiveEpgService *p, std::shared_ptr<bool> out) -> QCoro::Task<> {
        co_await p->loadForChannel(QStringLiteral("flood"), QString());
        *out = true;
    };
    tesk::detach(run(provider.get(), done), "test load");
    clock->advance(1000); // the download's second, on the test's clock
    ASSERT_TRUE(QTest::qWaitFor([&] { return *done; }, 120'000));

    EXPECT_EQ(slotTitles(provider->programsFor(QString(2'048, QLatin1Char('x')), QString())),
              (QStringList{QStringLiteral("Long A"), QStringLiteral("Long B")}));
    const EpgSlotList flood = provider->programsFor(QStringLiteral("flood"), QString());
    ASSERT_EQ(flood.size(), 10'440);
    const QStringList titles = slotTitles(flood);
    EXPECT_TRUE(titles.contains(QStringLiteral("F10439")));
    EXPECT_FALSE(titles.contains(QStringLiteral("F10440")));
    EXPECT_EQ(provider->programsFor(QStringLiteral("p199997"), QString()).size(), 1);
    EXPECT_TRUE(provider->programsFor(QStringLiteral("p199998"), QString()).isEmpty());
    EXPECT_EQ(slotTitles(provider->programsFor(QStringLiteral("p0"), QString())),
              (QStringList{QStringLiteral("T"), QStringLiteral("T again")}));
}

// The own download follows the guide registered for the active list, never the first
// registered guide of any list, and keeps the address the guide chain prepared.
TEST_F(LiveProviderTest, TakesTheGuideOfTheActiveList)
{
    accounts->registerEpgSource(QStringLiteral("tesk_free"), QStringLiteral("http://free.test/xmltv.php?c=1"));
    accounts->registerEpgSource(QStringLiteral("5"), kUrl);
    body = "<tv>" + liveProgramme("c", now, now + kHour, "<title>T</title>") + "</tv>";
    load(QStringLiteral("c"));
    EXPECT_EQ(provider->epgUrl(), kUrl);
    EXPECT_EQ(requested, QStringList{kUrl});
    // The same address again, loaded: nothing is reset.
    QSignalSpy spy(provider.get(), &LiveEpgService::changed);
    provider->prepareForUrl(QStringLiteral(" ") + kUrl);
    tesk::testing::waitFor(provider->initialize());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(provider->loaded());

    // The chain prepares a new address and registers it: initialize keeps it, loaded.
    const QString moved = QStringLiteral("http://guide.test/moved.xml");
    provider->prepareForUrl(moved);
    accounts->registerEpgSource(QStringLiteral("5"), moved);
    load(QStringLiteral("c"));
    spy.clear();
    tesk::testing::waitFor(provider->initialize());
    EXPECT_EQ(provider->epgUrl(), moved);
    EXPECT_TRUE(provider->loaded());
    EXPECT_EQ(spy.count(), 0);

    // Another list becomes active: its own guide, its slots only.
    accounts->registerEpgSource(QStringLiteral("6"), QStringLiteral("http://six.test/guide.xml"));
    activeId = QStringLiteral("6");
    tesk::testing::waitFor(provider->initialize());
    EXPECT_EQ(provider->epgUrl(), QStringLiteral("http://six.test/guide.xml"));
    EXPECT_TRUE(provider->ownSlots().isEmpty());
    EXPECT_FALSE(provider->loaded());

    // A list without a guide: no address, so no other list's programmes.
    activeId = QStringLiteral("7");
    tesk::testing::waitFor(provider->initialize());
    EXPECT_EQ(provider->epgUrl(), std::nullopt);
    requested.clear();
    tesk::testing::waitFor(provider->loadForChannel(QStringLiteral("c"), QString()));
    EXPECT_TRUE(requested.isEmpty());
    EXPECT_TRUE(provider->programsFor(QStringLiteral("c"), QString()).isEmpty());
}

// The shared guide comes first: no own download while it loads the same address, none
// when it then holds programmes, and a running own read stops when it gains them.
TEST_F(LiveProviderTest, TheSharedGuideLoadComesFirst)
{
    body = "<tv>" + liveProgramme("c", now, now + kHour, "<title>Own</title>") + "</tv>";
    provider->prepareForUrl(kUrl);
    sharedLoading = kUrl;
    auto hold = [](bool *release) -> QCoro::Task<> {
        while (!*release)
            co_await yieldToEventLoop();
    };
    tesk::detach(sharedLoad->run([this, hold] { return hold(&releaseSharedLoad); }), "shared load");
    bool done = false;
    auto run = [](LiveEpgService *p, bool *out) -> QCoro::Task<> {
        co_await p->loadForChannel(QStringLiteral("espn.us"), QString());
        *out = true;
    };
    tesk::detach(run(provider.get(), &done), "test load");
    EXPECT_FALSE(done);
    // The shared load ends with programmes: nothing is downloaded here.
    EpgProgramMap programs;
    programs.insert(QStringLiteral("espn.us"),
                    {EpgProgram{QStringLiteral("espn.us"), QStringLiteral("Shared"), std::nullopt, now, now + kHour, {}, {}}});
    EpgCache::instance().update(EpgLibrary(EpgChannelMap(), programs));
    releaseSharedLoad = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_TRUE(requested.isEmpty());
    EXPECT_TRUE(provider->loaded());

    // The shared guide emptied (another list): the own download runs; the shared guide
    // filling while it reads drops what it read.
    sharedLoading.reset();
    EpgCache::instance().update(EpgLibrary());
    provider->prepareForUrl(QStringLiteral("http://guide.test/other.xml"));
    done = false;
    tesk::detach(run(provider.get(), &done), "test load");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requested.isEmpty(); }, 5000));
    EpgCache::instance().update(EpgLibrary(EpgChannelMap(), programs));
    clock->advance(1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_TRUE(provider->ownSlots().isEmpty());
    EXPECT_EQ(slotTitles(provider->programsFor(QStringLiteral("espn.us"), QString())), QStringList{QStringLiteral("Shared")});
}

} // namespace
