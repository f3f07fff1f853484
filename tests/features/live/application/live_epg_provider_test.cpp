/*
 * Feeds LiveEpgProvider hand-written XMLTV guides and checks which slots it hands back. A test
 * fills body, usually names an address with prepareForUrl, loads a channel and reads the answer
 * with programsFor. The fixture's fetch function records the address, sleeps one second on the
 * manual clock and returns body whatever the address, so a download ends once the test moves the
 * clock on. The EpgCache library is shared by the whole process, so it is emptied before and after
 * each test.
 */
#include "features/live/application/live_epg_provider.h"

#include "core/account/tesk_account_provider.h"
#include "core/content/services/epg_cache.h"
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/secure_store.h"
#include "support/gzip_codec.h"
#include "support/log_capture.h"
#include "support/qt_printing.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;
const QString kPassword = QStringLiteral("L1ve-Secret");
const QString kUrl = QStringLiteral("http://guide.test/xmltv.php?username=u&password=") + kPassword;

// Fourteen UTC digits on the 24-hour clock, since the pattern has no AM/PM marker. Milliseconds
// are dropped, so a stamp can lie up to 999 ms before ms.
QByteArray stamp(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1();
}

// Joins offset to the digits as given, so the caller decides whether a blank separates them. The
// digits stay UTC whatever the offset says: with " +0100" the programme lies an hour before start.
// inner goes in as raw XML, which lets a test pass entities, CDATA and empty tags.
QByteArray programme(const QByteArray &channel, qint64 start, qint64 stop, const QByteArray &inner,
                     const QByteArray &offset = " +0000")
{
    return "<programme channel=\"" + channel + "\" start=\"" + stamp(start) + offset + "\" stop=\"" + stamp(stop) + offset
        + "\">" + inner + "</programme>";
}

// Keeps the order of the slots, so comparing the result with a list checks sorting as well as
// content.
QStringList titles(const EpgSlotList &found)
{
    QStringList out;
    for (const EpgSlot &slot : found)
        out << slot.title;
    return out;
}

// Members are destroyed in reverse order: the provider goes before the accounts it points to, and
// both go before the store and the clock.
struct LiveProviderTest : ::testing::Test {
    tesk::testing::ScopedPreferences preferences;
    ScopedManualClock clock;
    InMemorySecureStore store;
    // One entry per fetch, so its size is the number of downloads.
    QStringList requested;
    // Copied when the fetch wakes, not when it is asked for; it has to stay in place until the
    // download has ended.
    QByteArray body;
    std::unique_ptr<TeskAccountProvider> accounts;
    std::unique_ptr<LiveEpgProvider> provider;
    // Taken once in SetUp. load() moves the clock past it by a second or more, so the edge cases
    // below keep a minute's distance from the limit.
    qint64 now = 0;

    void SetUp() override
    {
        tesk::testing::LogCapture::registerSecret(kPassword);
        SecureStore::setInstance(&store);
        accounts = std::make_unique<TeskAccountProvider>();
        auto fetch = [this](QString url) -> QCoro::Task<std::optional<QByteArray>> {
            requested << url;
            co_await Clock::instance().sleep(std::chrono::milliseconds(1000));
            co_return QByteArray(body); // a copy: co_return moves from a member
        };
        provider = std::make_unique<LiveEpgProvider>(nullptr, LiveEpgProvider::Services{accounts.get(), fetch});
        // An empty shared guide leaves the provider with nothing but its own download, unless a
        // test fills the cache itself.
        EpgCache::instance().update(EpgLibrary());
        now = clock->nowMs();
    }
    void TearDown() override
    {
        EpgCache::instance().update(EpgLibrary());
        // Pending writes have to finish while the in-memory store is still installed.
        tesk::testing::waitFor(TeskAccountProvider::flushWrites());
        SecureStore::setInstance(nullptr);
    }
    // Loads the channel's guide through the provider's own download.
    void load(const QString &tvgId, const QString &name = QString())
    {
        bool done = false;
        // Captures nothing: parameters are copied into the coroutine's frame, while captures would
        // stay in the lambda object and depend on its lifetime.
        auto run = [](LiveEpgProvider *p, QString id, QString n, bool *out) -> QCoro::Task<> {
            co_await p->loadForChannel(id, n);
            *out = true;
        };
        tesk::detach(run(provider.get(), tvgId, name, &done), "test load");
        // Each round moves virtual time by a second, which wakes the sleeping fetch, then runs the
        // real event loop until the load is done or something sleeps on the clock again. The 5000
        // ms limit is real time, per round. A load that finishes at once skips the loop.
        while (!done) {
            clock->advance(1000);
            ASSERT_TRUE(QTest::qWaitFor([&] { return done || clock->pendingCount() > 0; }, 5000));
        }
    }
};

TEST_F(LiveProviderTest, ReadsItsOwnDownloadIntoThirteenHoursOfSlots)
{
    // The programme at now has three titles: the self-closing one is passed over, the blank one is
    // taken, and "Second" comes too late, so the programme is absent from the result. "Later"
    // stands first in the guide but last in the answer, which is sorted by start.
    body = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><tv><channel id=\"abc1\"><display-name>x</display-name></channel>"
        + programme("ABC1", now + 2 * kHour, now + 3 * kHour, "<title>Later</title>")
        + programme("ABC1", now - 2 * kHour, now - 61 * kMinute, "<title>Ended 61 minutes ago</title>")
        + programme("ABC1", now - 2 * kHour, now - 59 * kMinute, "<title>Ended 59 minutes ago</title>")
        + programme("ABC1", now, now + kHour, "<title/><title> </title><title>Second</title><desc> D &amp; <![CDATA[E]]> </desc>")
        + programme("ABC1", now + 13 * kHour, now + 14 * kHour, "<title>Past the window</title>")
        + programme("sep", now, now + kHour, "<title>With a blank</title>", " +0100")
        + programme("sep", now, now + kHour, "<title>Without one</title>", "+0100")
        + "</tv>";
    provider->prepareForUrl(kUrl);
    load(QStringLiteral("abc-1"));
    EXPECT_TRUE(provider->loaded());
    // Found through the normalised key; a blank title before a filled one is the title.
    const EpgSlotList found = provider->programsFor(QStringLiteral("ABC-1"), QString());
    EXPECT_EQ(titles(found), (QStringList{QStringLiteral("Ended 59 minutes ago"), QStringLiteral("Later")}));
    // "+0100" written right after the digits reads as UTC: an hour after the one with a blank.
    const EpgSlotList sep = provider->programsFor(QStringLiteral("sep"), QString());
    // Both carry the same digits. With the blank, +0100 applies and the start is now minus one
    // hour; without it the start is now, hence the difference of kHour.
    ASSERT_EQ(sep.size(), 2);
    EXPECT_EQ(sep[0].title, QStringLiteral("With a blank"));
    EXPECT_EQ(sep[1].start - sep[0].start, kHour);
}

TEST_F(LiveProviderTest, TitlesAndDescriptions)
{
    body = "<tv>" + programme("c", now, now + kHour, "<title/><title>After a self-closing one</title>")
        + programme("c", now + kHour, now + 2 * kHour,
                    "<title>First</title><title>Second</title><desc> D &amp; <![CDATA[<E>]]> </desc>")
        + "</tv>";
    provider->prepareForUrl(kUrl);
    load(QStringLiteral("c"));
    const EpgSlotList found = provider->programsFor(QStringLiteral("c"), QString());
    EXPECT_EQ(titles(found), (QStringList{QStringLiteral("After a self-closing one"), QStringLiteral("First")}));
    ASSERT_EQ(found.size(), 2);
    // The entity is decoded, the CDATA text is joined on, and the blanks at both ends are trimmed.
    EXPECT_EQ(found[1].desc, QStringLiteral("D & <E>"));
}

TEST_F(LiveProviderTest, TenChannelsShareOneDownload)
{
    body = "<tv>" + programme("c0", now, now + kHour, "<title>T</title>") + "</tv>";
    provider->prepareForUrl(kUrl);
    // Created after prepareForUrl, so the count below starts with the loads.
    QSignalSpy spy(provider.get(), &LiveEpgProvider::changed);
    int done = 0;
    auto run = [](LiveEpgProvider *p, QString id, int *out) -> QCoro::Task<> {
        co_await p->loadForChannel(id, QString());
        ++*out;
    };
    for (int i = 0; i < 10; ++i)
        tesk::detach(run(provider.get(), QStringLiteral("c%1").arg(i), &done), "test load");
    // A second call for a channel already waiting returns at once.
    tesk::detach(run(provider.get(), QStringLiteral("c3"), &done), "test load");
    // The ten first calls are suspended on the one download; the 1 is the repeated c3 call, which
    // also emits no signal of its own.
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
    // There is no guide id, so the match rests on the name: "ESPN HD" finds the channel called
    // "ESPN". The clock is not advanced here, so a download would stay asleep.
    tesk::testing::waitFor(provider->loadForChannel(QString(), QStringLiteral("ESPN HD")));
    EXPECT_TRUE(requested.isEmpty());
    EXPECT_TRUE(provider->loaded());
    EXPECT_EQ(titles(provider->programsFor(QString(), QStringLiteral("ESPN HD"))), QStringList{QStringLiteral("Shared")});
}

TEST_F(LiveProviderTest, ANewAddressStopsARunningReadWhichKeepsNothing)
{
    QByteArray xml = "<tv>";
    // Each programme gives five XML events: two start tags, the text and two end tags. That makes
    // about 100,000 events, enough for several pauses.
    for (int i = 0; i < 20'000; ++i)
        xml += programme("c", now, now + kHour, "<title>T</title>");
    body = xml + "</tv>";
    provider->prepareForUrl(kUrl);
    bool done = false;
    auto run = [](LiveEpgProvider *p, bool *out) -> QCoro::Task<> {
        co_await p->loadForChannel(QStringLiteral("c"), QString());
        *out = true;
    };
    const quint64 yieldsBefore = yieldCount();
    tesk::detach(run(provider.get(), &done), "test load");
    clock->advance(1000);
    // The read gives way to the event loop before every 20,000th event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return yieldCount() > yieldsBefore; }, 5000));
    // The address changes while the read is paused halfway. The waiting call must still finish,
    // but the slots read so far must not be filed under the new address.
    provider->prepareForUrl(QStringLiteral("http://other.test/epg.xml"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_TRUE(provider->ownSlots().isEmpty());
    EXPECT_FALSE(provider->loaded());

    // Read to the end, the same guide pauses about once per 20,000 events.
    const quint64 before = yieldCount();
    // Loads from the second address, which serves the same body.
    load(QStringLiteral("c"));
    EXPECT_TRUE(provider->loaded());
    EXPECT_EQ(provider->programsFor(QStringLiteral("c"), QString()).size(), 20'000);
    EXPECT_GE(yieldCount() - before, 20'000 * 5 / 20'000);
}

TEST_F(LiveProviderTest, BrokenOrCompressedGuides)
{
    // A broken guide keeps what was read before the fault, sorted.
    body = "<tv>" + programme("c", now + kHour, now + 2 * kHour, "<title>Second</title>")
        + programme("c", now, now + kHour, "<title>First</title>") + "<programme><oops></tv>";
    provider->prepareForUrl(kUrl);
    load(QStringLiteral("c"));
    EXPECT_EQ(titles(provider->programsFor(QStringLiteral("c"), QString())),
              (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));

    // A compressed body (a server's gzip encoding arrives as it was sent).
    body = tesk::testing::gzipCompress("<tv>" + programme("z", now, now + kHour, "<title>Zipped</title>") + "</tv>");
    // A new address forces a new download; repeating a loaded one would reset nothing.
    provider->prepareForUrl(QStringLiteral("http://guide.test/other.xml"));
    load(QStringLiteral("z"));
    EXPECT_EQ(titles(provider->programsFor(QStringLiteral("z"), QString())), QStringList{QStringLiteral("Zipped")});

    // Blank normalised keys match nothing.
    body = "<tv>" + programme("***", now, now + kHour, "<title>Stars</title>") + "</tv>";
    provider->prepareForUrl(QStringLiteral("http://guide.test/stars.xml"));
    load(QStringLiteral("***"));
    // The raw id matches exactly. "###" and "+++" normalise to nothing, just as "***" does, so
    // treating empty keys as equal would wrongly return "Stars".
    EXPECT_EQ(provider->programsFor(QStringLiteral("***"), QString()).size(), 1);
    EXPECT_TRUE(provider->programsFor(QStringLiteral("###"), QStringLiteral("+++")).isEmpty());
}

TEST_F(LiveProviderTest, TakesTheAddressOfTheActiveGuideSource)
{
    accounts->registerEpgSource(QStringLiteral("5"), kUrl);
    body = "<tv>" + programme("c", now, now + kHour, "<title>T</title>") + "</tv>";
    // No prepareForUrl here: the load itself takes the address from the account provider.
    load(QStringLiteral("c"));
    EXPECT_EQ(provider->epgUrl(), kUrl);
    EXPECT_EQ(requested, QStringList{kUrl});
    // The same address again, loaded: nothing is reset.
    QSignalSpy spy(provider.get(), &LiveEpgProvider::changed);
    // The leading blank is trimmed before the addresses are compared, so this counts as the same
    // one.
    provider->prepareForUrl(QStringLiteral(" ") + kUrl);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(provider->loaded());
}

} // namespace
