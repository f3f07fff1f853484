// The XMLTV adapter against loopback guide hosts: candidate order and schemes, gzip
// in all its disguises, the window and the 12-hour file cache on virtual time.
#include "content/epg/xmltv_epg_adapter.h"

#include "content/epg/epg_cache_repository.h"
#include "content/models/content_library.h"
#include "content/epg/epg_cache.h"
#include "content/epg/iptv_performance_settings.h"
#include "content/network/http_fetcher.h"
#include "platform/async/clock.h"
#include "support/gzip_codec.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/qt_printing.h"
#include "support/scoped_preferences.h"
#include "support/test_certificates.h"
#include "support/wait.h"
#include "support/time_units.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace tesk;
using tesk::testing::kHour;
using tesk::testing::LoopbackServer;
using tesk::testing::Reply;

namespace {

// Goes into the query of guide addresses below and is registered with the log capture in SetUp,
// before a load can use it.
const QString kGuidePassword = QStringLiteral("Gu1de-Pa55word");

// XMLTV time of a UTC instant.
QByteArray xmltvTime(qint64 ms)
{
    // Milliseconds are cut off, so an edge is exact when the instant is a whole second: a stop at
    // 06:00:00.500 would be written as 06:00:00 and fall before a window that starts half a second
    // later.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1() + " +0000";
}

// Titles are numbered P1, P2 and so on in the order of the list, all on channel "a".
QByteArray guide(const QList<std::pair<qint64, qint64>> &times)
{
    QByteArray xml = "<?xml version=\"1.0\"?><tv><channel id=\"a\"><display-name>A</display-name></channel>";
    int n = 0;
    for (const auto &[start, stop] : times) {
        xml += "<programme channel=\"a\" start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(stop) + "\"><title>P"
            + QByteArray::number(++n) + "</title></programme>";
    }
    return xml + "</tv>";
}

// A listener that speaks no protocol: it notes the first bytes of every connection
// and hangs up, so a client's plain request ("GET") and TLS handshake (0x16 0x03)
// can be told apart.
class RawListener {
public:
    RawListener()
    {
        m_server.listen(QHostAddress::LocalHost);
        // The lambda holds a bare this, which works because the server it is connected to is a
        // member. That server is declared after firstBytes and so is destroyed before it.
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Three bytes are enough to tell "GET" from the start of a TLS record.
                    firstBytes.append(socket->read(3));
                    // Cutting the signals first keeps a connection from being noted twice. The
                    // socket is released with deleteLater because this code runs inside its own
                    // signal.
                    socket->disconnect();
                    socket->abort();
                    socket->deleteLater();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // One entry per connection that sent something, in order of arrival; a connection that stays
    // silent leaves none.
    QList<QByteArray> firstBytes;

private:
    QTcpServer m_server;
};

// Member order matters: the cache needs the directory, the adapter points at the cache, and
// destruction runs the other way round. The fetcher settings are copied at construction, before
// SetUp changes them.
struct AdapterTest : ::testing::Test {
    tesk::testing::ScopedPreferences preferences;
    ScopedManualClock clock;
    QTemporaryDir dir;
    EpgCacheRepository cache{dir.filePath(QStringLiteral("epg"))};
    XmltvEpgAdapter adapter{XmltvEpgAdapter::Services{&cache, {}}};
    HttpFetcher::Settings savedSettings = HttpFetcher::settings();
    LoopbackServer server;
    qint64 now = 0;

    void SetUp() override
    {
        tesk::testing::LogCapture::registerSecret(kGuidePassword);
        HttpFetcher::Settings settings = savedSettings;
        // Lets the fetcher accept the loopback server's test certificate, which the https row of
        // the last test depends on.
        settings.extraCaCertificates = {tesk::testing::testCaCertificate()};
        HttpFetcher::setSettings(settings);
        // The clock is manual, so this stays the current time until a test moves the clock and
        // reads it again.
        now = clock->nowMs();
        // The cache is one object for the whole process; a guide left by an earlier test would
        // otherwise count in this one.
        EpgCache::instance().update(EpgLibrary());
    }
    void TearDown() override
    {
        HttpFetcher::setSettings(savedSettings);
        // The switch is process-wide too, and waiting for the change keeps it from reaching into
        // the next test.
        tesk::testing::waitFor(IptvPerformanceSettings::instance().setEnabled(false));
        EpgCache::instance().update(EpgLibrary());
    }

    QString address(const QString &path) const { return server.url(path).toString(); }
    ContentSourceProfile profile(std::optional<QString> epgUrl, std::optional<QString> m3uUrl = std::nullopt) const
    {
        ContentSourceProfile p;
        // The id is also the key of the stored guide, which is why the tests below ask the cache
        // for "42".
        p.id = QStringLiteral("42");
        p.epgUrl = std::move(epgUrl);
        p.m3uUrl = std::move(m3uUrl);
        return p;
    }
    EpgLoadResult load(const ContentSourceProfile &p) { return tesk::testing::waitFor(adapter.loadEpg(p)); }
    // Requests in order of arrival, repeats included, so a comparison with a full list also proves
    // that nothing was asked twice.
    QStringList paths() const
    {
        QStringList out;
        for (const auto &request : server.requests())
            out << request.path;
        return out;
    }
};

TEST_F(AdapterTest, TriesThePrimaryOverHttpThenHttpsThenTheGuidesBesideThePlaylist)
{
    RawListener primary;
    const QString query = QStringLiteral("?username=u&password=") + kGuidePassword;
    // The third sibling answers, so the two that would follow it, epg.xml.gz and xmltv.php, must
    // not be asked.
    server.on("GET", QStringLiteral("/dir/guide.xml"), Reply::text(guide({{now, now + kHour}})));

    const EpgLoadResult result = load(profile(QStringLiteral("http://127.0.0.1:%1/epg.xml").arg(primary.port()) + query,
                                              address(QStringLiteral("/dir/list.m3u")) + query));
    ASSERT_EQ(result.state, EpgLoadState::success);
    // Plain requests (the network stack may resend a GET once on a dropped
    // connection), then one TLS handshake, and nothing after it.
    ASSERT_GE(primary.firstBytes.size(), 2);
    EXPECT_EQ(primary.firstBytes.first(), QByteArray("GET"));
    EXPECT_EQ(primary.firstBytes.last().left(2), QByteArray("\x16\x03"));
    for (qsizetype i = 0; i + 1 < primary.firstBytes.size(); ++i)
        EXPECT_EQ(primary.firstBytes[i], QByteArray("GET"));
    EXPECT_EQ(paths(), (QStringList{QStringLiteral("/dir/epg.xml"), QStringLiteral("/dir/xmltv.xml"),
                                    QStringLiteral("/dir/guide.xml")}));
    // A successful load also publishes its guide in the shared cache.
    EXPECT_EQ(EpgCache::instance().library().programCount(), 1);
}

// The query carries the password, and a plain retry would send it unencrypted. With no playlist
// address there are no siblings either, so exactly one connection is expected.
TEST_F(AdapterTest, AnHttpsAddressIsNeverRetriedOverPlainHttp)
{
    RawListener primary;
    const EpgLoadResult result = load(profile(QStringLiteral("https://127.0.0.1:%1/xmltv.php?password=").arg(primary.port())
                                              + kGuidePassword));
    EXPECT_EQ(result.state, EpgLoadState::networkError);
    EXPECT_EQ(result.message, QStringLiteral("EPG download failed"));
    ASSERT_EQ(primary.firstBytes.size(), 1);
    EXPECT_EQ(primary.firstBytes[0].left(2), QByteArray("\x16\x03"));
}

TEST_F(AdapterTest, ASiblingEqualToThePrimaryIsAskedOnceAndAllFailingGivesTheLastResult)
{
    // The broken guide makes the final state telling: were the plain http attempt the last one,
    // the load would end in error, not in networkError.
    server.on("GET", QStringLiteral("/dir/xmltv.php"), Reply::text("<tv><unclosed>"));
    const EpgLoadResult result = load(profile(address(QStringLiteral("/dir/epg.xml")), address(QStringLiteral("/dir/list.m3u"))));
    // The primary equals the first sibling and appears once, which leaves five addresses.
    EXPECT_EQ(paths(), (QStringList{QStringLiteral("/dir/epg.xml"), QStringLiteral("/dir/xmltv.xml"),
                                    QStringLiteral("/dir/guide.xml"), QStringLiteral("/dir/epg.xml.gz"),
                                    QStringLiteral("/dir/xmltv.php")}));
    // The last attempt is the https form of the last candidate, which this host cannot speak.
    EXPECT_EQ(result.state, EpgLoadState::networkError);

    // A blank guide address falls back to the playlist's own address.
    server.clearRequests();
    server.on("GET", QStringLiteral("/dir/list.m3u"), Reply::text(guide({{now, now + kHour}})));
    EXPECT_EQ(load(profile(QStringLiteral("  "), address(QStringLiteral("/dir/list.m3u")))).state, EpgLoadState::success);
    EXPECT_EQ(paths().first(), QStringLiteral("/dir/list.m3u"));
    // A missing guide address together with a blank playlist address leaves no candidate, and that
    // is reported as empty rather than as a failure.
    const EpgLoadResult none = load(profile(std::nullopt, QStringLiteral(" ")));
    EXPECT_EQ(none.state, EpgLoadState::empty);
    EXPECT_EQ(none.message, QStringLiteral("No EPG URL configured"));
}

TEST_F(AdapterTest, GzipInEveryDisguise)
{
    const QByteArray xml = guide({{now, now + kHour}});
    const QByteArray zipped = tesk::testing::gzipCompress(xml);
    HttpFetcher::Settings small = HttpFetcher::settings();
    // 1 MiB holds every guide of this test but is less than the 4 MiB that the bomb row inflates
    // to.
    small.maxBodyBytes = 1 << 20;
    HttpFetcher::setSettings(small);
    struct Row {
        const char *path;
        Reply reply;
        EpgLoadState expected;
    };
    // The rows vary which sign of gzip is present: the path's ending, the first bytes, or the
    // header. Two of them claim gzip over a plain body and must still load. The one-byte body is
    // half of the gzip signature, too short to decide on, so it is read as XML and fails. The bomb
    // breaks the body limit and so counts as a failed download, not as a bad guide.
    const Row rows[] = {
        {"/guide.xml.gz", Reply::withBody(zipped, "application/octet-stream"), EpgLoadState::success},
        {"/guide.XML.GZ", Reply::withBody(zipped, "application/octet-stream"), EpgLoadState::success},
        {"/magic-only", Reply::withBody(zipped, "application/xml"), EpgLoadState::success},
        {"/content-encoding", Reply::text(xml).encoded(tesk::testing::BodyEncoding::Gzip), EpgLoadState::success},
        {"/label-only", Reply::text(xml).encoded(tesk::testing::BodyEncoding::GzipLabelOnly), EpgLoadState::success},
        {"/plain.GZ", Reply::text(xml), EpgLoadState::success},
        {"/one-byte", Reply::withBody(QByteArray("\x1f"), "application/octet-stream"), EpgLoadState::error},
        {"/bomb.gz", Reply::withBody(tesk::testing::gzipCompress(QByteArray(4 << 20, ' ')), "application/octet-stream"),
         EpgLoadState::networkError},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        server.on("GET", QString::fromLatin1(row.path), row.reply);
        // Asks this one address without the list of candidates, so the state belongs to the row's
        // own reply; in a full load the https retry would replace it.
        const EpgLoadResult result =
            tesk::testing::waitFor(adapter.tryLoadSingleEpg(QStringLiteral("42"), address(QString::fromLatin1(row.path))));
        EXPECT_EQ(result.state, row.expected);
        if (row.expected == EpgLoadState::success) {
            EXPECT_EQ(result.library->programCount(), 1);
        } else {
            EXPECT_EQ(result.message, QString::fromUtf8(row.expected == EpgLoadState::error ? "Invalid XMLTV format"
                                                                                          : "EPG download failed"));
        }
    }
}

TEST_F(AdapterTest, WindowEdgesAndTwelveHourFreshnessInAnotherTimeZone)
{
    const QByteArray savedTz = qgetenv("TZ");
    // This zone is 5 hours 30 minutes ahead of UTC, so a local time slipping into the parsing or
    // the window would move edges that are tested to the second.
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    // With the switch off the window reaches 168 hours ahead. The second entry ends a second too
    // early and the last starts a second too late, which leaves four of six.
    const QByteArray xml = guide({{now - 7 * kHour, now - 6 * kHour},       // ends at the window's start: kept
                                  {now - 8 * kHour, now - 6 * kHour - 1000},  // ends before: dropped
                                  {now + 48 * kHour, now + 49 * kHour},       // starts at the 48 h end
                                  {now + 48 * kHour + 1000, now + 49 * kHour},
                                  {now + 168 * kHour, now + 169 * kHour},     // starts at the 168 h end
                                  {now + 168 * kHour + 1000, now + 170 * kHour}});
    server.on("GET", QStringLiteral("/epg.xml"), Reply::text(xml));

    const EpgLoadResult week = load(profile(address(QStringLiteral("/epg.xml"))));
    ASSERT_EQ(week.state, EpgLoadState::success);
    EXPECT_EQ(week.library->programCount(), 4);
    ASSERT_EQ(server.requestCount(), 1);

    // 11:59 later the stored guide answers; at 12:00 it is downloaded again.
    clock->advance(12 * kHour - 60'000);
    EXPECT_EQ(load(profile(address(QStringLiteral("/epg.xml")))).state, EpgLoadState::success);
    EXPECT_EQ(server.requestCount(), 1);
    clock->advance(60'000);
    // Turned on before the next download, so the new guide is cut at 48 hours instead of 168.
    tesk::testing::waitFor(IptvPerformanceSettings::instance().setEnabled(true));
    // The window moved with the clock. Edges built from the old value would lie 12 hours too
    // early.
    now = clock->nowMs();
    server.on("GET", QStringLiteral("/epg.xml"),
              Reply::text(guide({{now - 6 * kHour - 3'600'000, now - 6 * kHour}, {now + 48 * kHour, now + 49 * kHour},
                                 {now + 48 * kHour + 1000, now + 50 * kHour}})));
    const EpgLoadResult twoDays = load(profile(address(QStringLiteral("/epg.xml"))));
    EXPECT_EQ(server.requestCount(), 2);
    ASSERT_EQ(twoDays.state, EpgLoadState::success);
    // The first two entries touch the window's edges and stay; the third starts one second after
    // the 48 hours.
    EXPECT_EQ(twoDays.library->programCount(), 2);
    qputenv("TZ", savedTz);
    tzset();
}

TEST_F(AdapterTest, ARestoredGuideIsCutToFortyEightHoursWhileTheSwitchIsOn)
{
    QList<std::pair<qint64, qint64>> week;
    // The starts run from now to 144 hours ahead in steps of 24, seven in all, each inside the
    // 168-hour window.
    for (qint64 start = now; start < now + 7 * 24 * kHour; start += 24 * kHour)
        week.append({start, start + kHour});
    server.on("GET", QStringLiteral("/epg.xml"), Reply::text(guide(week)));
    ASSERT_EQ(load(profile(address(QStringLiteral("/epg.xml")))).library->programCount(), 7);

    // Off: the stored guide is used as it was stored.
    EXPECT_EQ(load(profile(address(QStringLiteral("/epg.xml")))).library->programCount(), 7);
    tesk::testing::waitFor(IptvPerformanceSettings::instance().setEnabled(true));
    const EpgLoadResult restored = load(profile(address(QStringLiteral("/epg.xml"))));
    // A start exactly at the 48-hour end is inside, the one at 72 hours is not.
    EXPECT_EQ(restored.library->programCount(), 3); // now, +24 h, +48 h
    EXPECT_EQ(EpgCache::instance().library().programCount(), 3);
    // All three loads were served by a single download, so the cut was made on the stored guide.
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(AdapterTest, AGuideWithNothingInTheWindowIsEmptyAndNotStored)
{
    // The programme ended 29 hours ago, well before the window's start 6 hours back.
    server.on("GET", QStringLiteral("/epg.xml"), Reply::text(guide({{now - 30 * kHour, now - 29 * kHour}})));
    const EpgLoadResult result =
        tesk::testing::waitFor(adapter.tryLoadSingleEpg(QStringLiteral("42"), address(QStringLiteral("/epg.xml"))));
    EXPECT_EQ(result.state, EpgLoadState::empty);
    EXPECT_EQ(result.message, QStringLiteral("No EPG programs found"));
    // Storing an empty guide would let it answer later loads until it expired, without the host
    // being asked.
    EXPECT_FALSE(tesk::testing::waitFor(cache.get(QStringLiteral("42"))));
}

} // namespace

namespace {

TEST_F(AdapterTest, TheAdapterOperationMapsTheGuideResultOntoALoadResult)
{
    server.on("GET", QStringLiteral("/epg.xml"), Reply::text(guide({{now, now + kHour}})));
    // Attached after SetUp has emptied the cache, so that update is not among the signals counted.
    QSignalSpy spy(&EpgCache::instance(), &EpgCache::changed);
    ContentSourceProfile p = profile(address(QStringLiteral("/epg.xml")));
    p.type = ContentSourceType::xmltv;
    const ContentSourceLoadResult loaded = tesk::testing::waitFor(adapter.load(p));
    EXPECT_EQ(loaded.state, ContentSourceLoadState::success);
    ASSERT_TRUE(loaded.library);
    // The guide itself travels through EpgCache; the content library is present but has nothing in
    // these three fields.
    EXPECT_TRUE(loaded.library->ch.isEmpty() && loaded.library->mo.isEmpty() && loaded.library->se.isEmpty());
    EXPECT_FALSE(loaded.noSourceConfigured);
    EXPECT_EQ(spy.count(), 2); // by the load, then handed over again
    EXPECT_EQ(EpgCache::instance().library().programCount(), 1);

    // Neither address is set, and the message of the guide result comes through unchanged.
    const ContentSourceLoadResult none = tesk::testing::waitFor(adapter.load(profile(std::nullopt)));
    EXPECT_EQ(none.state, ContentSourceLoadState::empty);
    EXPECT_EQ(none.message, QStringLiteral("No EPG URL configured"));
}

} // namespace

namespace {

// A week of day-long programmes on channel "a", "P1" from an hour before `from`.
EpgLibrary storedWeek(qint64 from)
{
    EpgChannelMap channels;
    channels.insert(QStringLiteral("a"), EpgChannel{QStringLiteral("a"), QStringLiteral("A"), std::nullopt});
    EpgProgramList days;
    for (int day = 0; day < 7; ++day) {
        // Starting an hour early puts the given instant inside P1. The seven starts run from -1 to
        // +143 hours, so the 168-hour window keeps them all, while 48 hours keep those at -1, +23
        // and +47.
        const qint64 start = from - kHour + day * 24 * kHour;
        days.append(EpgProgram{QStringLiteral("a"), QStringLiteral("P%1").arg(day + 1), std::nullopt, start,
                               start + 24 * kHour, std::nullopt, std::nullopt});
    }
    EpgProgramMap programs;
    programs.insert(QStringLiteral("a"), days);
    return EpgLibrary(channels, programs);
}

// The stored guide stays until a new one replaces it: when the load ends in a failed
// download or guide, the expired one is shown, cut to the window as a fresh one would
// be, and it stays expired, so the next load asks the host again. A guide saved while
// the clock ran ahead is asked for again as well, and kept too when the host fails. A
// host that answers with a guide holding nothing near now has answered: that stands.
TEST_F(AdapterTest, TheStoredGuideStaysWhenNoNewOneComes)
{
    const qint64 day = 24 * kHour;
    // Parses well but lies 30 days back, so the host has answered with nothing to show.
    const Reply outsideTheWindow = Reply::text(guide({{now - 30 * day, now - 30 * day + kHour}}));
    // One way for a load to bring no new guide, and how many programmes of the stored one must
    // then appear.
    struct Failure {
        const char *host;
        LoopbackServer::Tls tls;
        qint64 clockMovedMs; // from the save to the load
        std::optional<Reply> reply; // none: the host is gone and refuses connections
        bool switchOn;
        qsizetype shown; // 0: the stored guide is not shown
    };
    const LoopbackServer::Tls plain = LoopbackServer::Tls::None;
    // The two rows with a guide outside the window differ in their last attempt. Over plain http
    // the empty answer is followed by an https try that fails, so the stored week is shown. Over
    // https there is no further try, and the empty answer is the final one.
    const Failure failures[] = {
        {"refuses connections", plain, 13 * kHour, std::nullopt, false, 7},
        {"answers 503", plain, 13 * kHour, Reply::statusOnly(503), false, 7},
        {"sends no guide", plain, 13 * kHour, Reply::text("<tv><unclosed>"), false, 7},
        {"sends nothing in the window, then fails over https", plain, 13 * kHour, outsideTheWindow, false, 7},
        {"refuses connections, 48-hour window", plain, 13 * kHour, std::nullopt, true, 3},
        {"answers 503 to a guide saved three days ahead of the clock", plain, -3 * day, Reply::statusOnly(503), false,
         7},
        {"sends nothing in the window over https", LoopbackServer::Tls::Trusted, 13 * kHour, outsideTheWindow, false,
         0},
    };
    // One row's checks; a failed one ends its row only.
    const auto check = [this](const Failure &failure) {
        LoopbackServer host(failure.tls);
        const QString at = host.url(QStringLiteral("/epg.xml")).toString();
        // The stored week is built around the time of the load, not of the save, so P1 is on air
        // once the clock has moved. Each row starts from where the last one left the clock.
        const QDateTime loadAt = clock->now().addMSecs(failure.clockMovedMs);
        // Saved before the clock moves, so the guide's age at the load is the row's shift: 13
        // hours is past the 12-hour limit, and -3 days puts the save time ahead of the clock.
        ASSERT_TRUE(tesk::testing::waitFor(cache.put(QStringLiteral("42"), storedWeek(loadAt.toMSecsSinceEpoch()))));
        const qint64 savedAt = tesk::testing::waitFor(cache.get(QStringLiteral("42")))->savedAtMs;
        clock->setWallTime(loadAt);
        if (failure.reply)
            host.on("GET", QStringLiteral("/epg.xml"), *failure.reply);
        else
            host.stop();
        tesk::testing::waitFor(IptvPerformanceSettings::instance().setEnabled(failure.switchOn));
        // Whatever the shared cache holds after the load was then put there by this load.
        EpgCache::instance().update(EpgLibrary());

        const EpgLoadResult result = load(profile(at));
        // A stopped host records no request. Where a reply is set, at least one shows that the
        // stored guide did not simply answer in place of the host.
        EXPECT_EQ(host.requestCount() > 0, failure.reply.has_value()) << "the host is asked";
        const auto stored = tesk::testing::waitFor(cache.get(QStringLiteral("42")));
        ASSERT_TRUE(stored);
        // The same save time proves that showing the old guide did not store it again, which would
        // have made it look fresh.
        EXPECT_EQ(stored->savedAtMs, savedAt);
        EXPECT_TRUE(stored->expired());
        if (failure.shown == 0) {
            EXPECT_EQ(result.state, EpgLoadState::empty);
            EXPECT_EQ(result.message, QStringLiteral("No EPG programs found"));
            EXPECT_FALSE(EpgCache::instance().library().hasPrograms());
            return;
        }
        ASSERT_EQ(result.state, EpgLoadState::success);
        ASSERT_TRUE(result.library);
        EXPECT_EQ(result.library->programCount(), failure.shown);
        // What the caller gets and what the rest of the program reads from the shared cache must
        // be the same guide, cut the same way.
        EXPECT_EQ(EpgCache::instance().library(), *result.library);
        const EpgProgramList shown = result.library->programs().value(QStringLiteral("a"));
        ASSERT_FALSE(shown.isEmpty());
        const qint64 loadMs = loadAt.toMSecsSinceEpoch();
        // P1 runs from one hour before the load to 23 hours after it, so the programme on air
        // survives the cut with either window.
        EXPECT_TRUE(shown.first().start <= loadMs && loadMs < shown.first().stop);
        EXPECT_EQ(shown.first().title, QStringLiteral("P1"));
    };
    for (const Failure &failure : failures) {
        SCOPED_TRACE(failure.host);
        check(failure);
    }
}

} // namespace
