// The M3U road end to end: the M3U adapter downloading from a loopback playlist host,
// the free catalogue from a loopback maker's server and from the packaged copy, and
// the real playlist index fed with the result. Expected hashes come from the sha1sum
// command and expected manifests from the indexctl tool, over the exact bytes.
#include "playlist/index_test_support.h"

#include "content/account/playlist_account_store.h"
#include "content/sources/m3u_content_source_adapter.h"
#include "content/network/http_fetcher.h"
#include "platform/storage/secure_store.h"
#include "content/security/credential_masker.h"
#include "content/sources/live_epg_initializer.h"
#include "playlist/loader/free_catalog_seeder.h"
#include "playlist/index/playlist_index_feed.h"
#include "support/loopback_server.h"
#include "support/scoped_preferences.h"
#include "support/test_certificates.h"

#include <QProcess>
#include <QTemporaryFile>

using namespace std::chrono_literals;
using namespace tesk;
using namespace tesk::testing;

namespace {

// The credentials become part of every stream address and of the list's own path, which lets the
// log checks search for the password in whatever the load writes.
const QString kRoadUser = QStringLiteral("tesk_user");
const QString kRoadPassword = QStringLiteral("Zq7-Pr0v1der-Secret");
// Built from the two constants above, so it has to stay below them: constants of one file are
// initialized in the order they are written.
const QString kPlaylistPath = QStringLiteral("/live/") + kRoadUser + u'/' + kRoadPassword + QStringLiteral("/playlist.m3u");
const QByteArray kEtag = "\"list-v1\"";

// A file that cannot be opened reads as empty; a test that depends on the content has to check for
// that itself.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The packaged catalogue as it is in the source tree.
QByteArray packagedCatalog()
{
    return readFile(QStringLiteral(TESK_SOURCE_DIR "/../assets/catalog/tesk_free.m3u"));
}

// The lines appended to other lists: the packaged text without its "#EXTM3U" line.
QByteArray appendedLines()
{
    // Blanks are ignored only to recognize the header line; the kept lines stay byte for byte.
    // "#EXTM3U\nA\nB\n" gives "A\nB\n", the last newline surviving as the empty piece after it.
    QList<QByteArray> kept;
    for (const QByteArray &line : packagedCatalog().split('\n'))
        if (!line.trimmed().startsWith("#EXTM3U"))
            kept << line;
    return kept.join('\n');
}

// The joining newline is added even when the body already ends in one, which leaves an empty line
// between the two. The expected hashes depend on this exact byte.
QByteArray withFreeCatalog(const QByteArray &body)
{
    return body + '\n' + appendedLines();
}

// Takes the hash from an outside command, so that an expected value does not come from the code
// under test.
QString sha1sum(const QByteArray &bytes)
{
    QProcess process;
    process.start(QStringLiteral("sha1sum"), {QStringLiteral("-")});
    if (!process.waitForStarted(10000))
        return QStringLiteral("<sha1sum did not start>");
    process.write(bytes);
    // The command reads until its input ends; with the channel left open it would not finish and
    // the wait would run to its limit.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    // The output goes on with the file name, so only the 40 hex digits of the SHA-1 are kept.
    return QString::fromLatin1(process.readAllStandardOutput().left(40));
}

// The manifest the developer tool reads from the same bytes (its JSON line).
QByteArray manifestByTool(const QByteArray &bytes)
{
    QTemporaryFile file;
    if (!file.open())
        return "<no temporary file>";
    file.write(bytes);
    // The tool opens the file by name from another process and would miss bytes still in this
    // object's buffer.
    file.flush();
#ifdef TESK_INDEXCTL
    QProcess process;
    process.start(QStringLiteral(TESK_INDEXCTL), {file.fileName(), QStringLiteral("--json")});
    process.waitForFinished(60000);
    return process.readAllStandardOutput().trimmed();
#else
    // Without the tool the text is parsed directly in this process, so the comparison then shows
    // only that the index agrees with a direct parse.
    return QByteArray::fromStdString(parseManifestFromM3U(QString::fromUtf8(bytes)).toJson().dump());
#endif
}

// A provider list: panel-style stream addresses carrying the credentials, a header
// guide, every section, non-ASCII titles, longer than the header sample.
QByteArray providerPlaylist(const QString &base, int variant = 1)
{
    // Stream addresses take the form base/user/password/number.ts, from which the account and its
    // guide can be worked out. With the default variant the list has 30 + 12 + 6 + 1 = 49 entries.
    const QString panel = base + u'/' + kRoadUser + u'/' + kRoadPassword + u'/';
    QString body = QStringLiteral("#EXTM3U url-tvg=\"") + base + QStringLiteral("/guide.xml\"\n");
    for (int i = 0; i < 30; ++i)
        body += m3uEntry(QStringLiteral("Noticias"), QStringLiteral("Canal Ñ %1").arg(i), panel + QString::number(100 + i) + QStringLiteral(".ts"));
    // The titles carry a year made from the counter: film 0 is "Película 0 (2010)", film 11 is
    // "Película 11 (2021)".
    for (int i = 0; i < 12; ++i)
        body += m3uEntry(QStringLiteral("Películas"), QStringLiteral("Película %1 (20%2)").arg(i).arg(10 + i),
                         base + QStringLiteral("/movie/") + kRoadUser + u'/' + kRoadPassword + u'/' + QString::number(500 + i) + QStringLiteral(".mkv"));
    // Counts from 1, so the episodes run from S01E01 to S01E06 and their addresses from 901 to
    // 906; the tests look for the first name and the last address.
    for (int i = 1; i <= 6; ++i)
        body += m3uEntry(QStringLiteral("SERIES"), QStringLiteral("Casa 😀 S01E0%1").arg(i),
                         base + QStringLiteral("/series/") + kRoadUser + u'/' + kRoadPassword + u'/' + QString::number(900 + i) + QStringLiteral(".mkv"));
    // The variant is the number of radio entries, which makes lists of different variants differ
    // in content. "Radio Sol 0" is present from variant 1 on, and one test damages that very name.
    for (int i = 0; i < variant; ++i)
        body += m3uEntry(QStringLiteral("Radio FM"), QStringLiteral("Radio Sol %1").arg(i), base + QStringLiteral("/radio/%1.mp3").arg(i));
    return body.toUtf8();
}

// The index as the loader feeds it, counting the bodies handed over.
class CountingSink {
public:
    IndexIntake wrap(IndexIntake inner)
    {
        // The copy keeps the other parts of the intake as they are; only the load function is
        // replaced by one that counts and then calls the original.
        IndexIntake counted = inner;
        // The wrapper points back to this object, which must therefore live as long as any load it
        // was given to. The text is checked before the body is moved on, as it may not be read
        // after that.
        counted.load = [this, load = std::move(inner.load)](DownloadedBody body) {
            ++loads;
            if (!body.text)
                ++utf8Loads;
            return load(std::move(body));
        };
        return counted;
    }

    int loads = 0;
    int utf8Loads = 0; // bodies handed over as their UTF-8 bytes, never as text
};

// Stands in for the live guide provider: records when it was asked to pick up the
// account's guide, and whether the detected guide was there by then.
class RecordingLiveGuide final : public LiveEpgInitializer {
public:
    explicit RecordingLiveGuide(PlaylistAccountStore &accounts) : m_accounts(accounts) {}
    QCoro::Task<> initialize() override
    {
        // Looks at the store at the moment of the call, so the recorded value shows the order of
        // events: true means that the guide had been stored before the live guide was told.
        sawGuideSource << m_accounts.activeEpgSource().has_value();
        co_return;
    }
    QList<bool> sawGuideSource;

private:
    PlaylistAccountStore &m_accounts;
};

// Joins two TLS loopback servers, one for the provider and one for the free catalogue, to the real
// index, account store and adapter. Loads go through the counting sink, and each test's log lines
// are searched for the password when it ends.
class M3uRoadTest : public IndexProviderTest {
protected:
    void SetUp() override
    {
        IndexProviderTest::SetUp();
        SecureStore::setInstance(&secrets);
        // Starts from the settings in force and adds only the test authority, without which the
        // certificates of both servers would be turned down.
        HttpFetcher::Settings settings = savedFetcherSettings;
        settings.extraCaCertificates = {testCaCertificate()};
        HttpFetcher::setSettings(settings);
        FreeCatalogSeeder::setServerBaseUrl(maker.baseUrl());
        // Has to come before the first load, so that the check at the end knows which text must
        // not appear in the log.
        LogCapture::registerSecret(kRoadPassword);
        host.on("GET", kPlaylistPath, listReply(providerPlaylist(host.baseUrl())));
        // The panel refuses the account query by default, so a guide found in these tests was
        // derived from the addresses and not from an answer of the panel.
        host.on("GET", QStringLiteral("/player_api.php"), Reply::statusOnly(404));
        sink = std::make_shared<CountingSink>();
        liveGuide = std::make_shared<RecordingLiveGuide>(accounts);
        adapter = std::make_unique<M3uContentSourceAdapter>(M3uContentSourceAdapter::Services{
            [this] { return indexSnapshotOf(*provider); }, FreeCatalogSeeder::appender(), &accounts, liveGuide});
    }
    void TearDown() override
    {
        // Detection runs beside the load; let it finish while its stores are ours.
        EXPECT_TRUE(pumpUntil([&] { return liveGuide->sawGuideSource.size() >= indexedLoads(); }));
        // Pending account writes are finished while the in-memory store is still installed; it is
        // taken away as the last step.
        wait(PlaylistAccountStore::flushWrites());
        // Checked after the detection has ended, so that lines written in the background count
        // too.
        EXPECT_TRUE(LogCapture::leakedLines().isEmpty()) << "a line carried the provider password";
        FreeCatalogSeeder::setServerBaseUrl(QString());
        HttpFetcher::setSettings(savedFetcherSettings);
        IndexProviderTest::TearDown();
        SecureStore::setInstance(nullptr);
    }

    static Reply listReply(QByteArray body)
    {
        return Reply::withBody(std::move(body), "audio/x-mpegurl")
            .header("ETag", kEtag)
            .header("Last-Modified", "Wed, 01 Jan 2025 10:00:00 GMT");
    }

    QString playlistUrl() const { return host.baseUrl() + kPlaylistPath; }

    ContentSourceProfile profile(const std::optional<QString> &url) const
    {
        ContentSourceProfile p;
        p.id = QStringLiteral("provider-1");
        p.name = QStringLiteral("Mi proveedor");
        p.m3uUrl = url;
        return p;
    }
    // The blanks and the tab around the address are there on purpose: the load has to trim them,
    // and results are compared with the plain address.
    ContentSourceProfile providerProfile() const { return profile(QStringLiteral("  ") + playlistUrl() + u'\t'); }

    // A load as the loader runs it: the adapter downloads, the loader hands the body over.
    QCoro::Task<ContentSourceLoadResult> start(const ContentSourceProfile &p)
    {
        // Each load wraps a fresh intake, but the counts add up in the one sink over the whole
        // test.
        return loadIntoIndex(adapter.get(), p, sink->wrap(IndexIntake::of(*provider)), [this] { ++releases; });
    }
    ContentSourceLoadResult load(const ContentSourceProfile &p) { return wait(start(p)); }

    // Loads that ended with an index holding entries (each starts a detection).
    int indexedLoads() const { return successfulIndexings; }
    // Loads the provider list into the index and returns the result.
    ContentSourceLoadResult loadProviderList()
    {
        const ContentSourceLoadResult result = load(providerProfile());
        // The end of the test waits for one guide detection per successful indexing. A test that
        // fills the index through the plain load has to raise this count itself, or its detection
        // could still be running when the stores are taken away.
        ++successfulIndexings;
        return result;
    }

    // Keeps the order of arrival, so a probe followed by a download reads as HEAD, GET.
    QStringList methodsTo(const QString &path) const
    {
        QStringList methods;
        for (const RecordedRequest &request : host.requestsTo(path))
            methods << QString::fromLatin1(request.method);
        return methods;
    }

    // Read when the fixture is constructed, which is before the set-up changes the settings; this
    // copy is what gets restored.
    HttpFetcher::Settings savedFetcherSettings = HttpFetcher::settings();
    ScopedPreferences preferences;
    InMemorySecureStore secrets;
    LoopbackServer host{LoopbackServer::Tls::Trusted};
    LoopbackServer maker{LoopbackServer::Tls::Trusted};
    PlaylistAccountStore accounts{nullptr};
    std::shared_ptr<CountingSink> sink;
    std::shared_ptr<RecordingLiveGuide> liveGuide;
    std::unique_ptr<M3uContentSourceAdapter> adapter;
    int releases = 0;
    int successfulIndexings = 0;
};

// A load that did not succeed must not return anything a caller could store as the content of the
// list. State and message differ from case to case and are checked by the tests.
void expectNoLoadFields(const ContentSourceLoadResult &result)
{
    EXPECT_FALSE(result.contentHash);
    EXPECT_FALSE(result.discoveredEpgUrl);
    EXPECT_FALSE(result.headerSample);
    EXPECT_FALSE(result.sourceUrl);
    EXPECT_FALSE(result.probe);
    EXPECT_FALSE(result.library);
    EXPECT_FALSE(result.noSourceConfigured);
}

} // namespace

// --- Downloaded and indexed -----------------------------------------------------------

TEST_F(M3uRoadTest, IndexesTheDownloadWithTheFreeCatalogueAppended)
{
    const QByteArray served = providerPlaylist(host.baseUrl());
    const QByteArray indexedBytes = withFreeCatalog(served);
    // The packaged file reads as empty when it is missing, and then the expected bytes would
    // silently lack the catalogue.
    ASSERT_FALSE(appendedLines().isEmpty());
    // The text has to be longer than the sample, or the check of the sample would not show that it
    // is cut.
    ASSERT_GT(QString::fromUtf8(indexedBytes).size(), M3uContentSourceAdapter::kHeaderSampleChars);

    const ContentSourceLoadResult result = loadProviderList();

    ASSERT_EQ(result.state, ContentSourceLoadState::success) << result.message.value_or(QString()).toStdString();
    EXPECT_FALSE(result.message);
    EXPECT_FALSE(result.library);
    EXPECT_FALSE(result.noSourceConfigured);
    EXPECT_EQ(result.contentHash, sha1sum(indexedBytes));
    EXPECT_EQ(result.sourceUrl, playlistUrl()) << "blanks around the address are trimmed";
    EXPECT_EQ(result.discoveredEpgUrl, host.baseUrl() + QStringLiteral("/guide.xml"));
    EXPECT_EQ(result.headerSample, QString::fromUtf8(indexedBytes).left(M3uContentSourceAdapter::kHeaderSampleChars));
    ASSERT_TRUE(result.probe);
    EXPECT_EQ(result.probe->statusCode, 200);
    EXPECT_EQ(result.probe->etag, QString::fromLatin1(kEtag));
    // The length is that of the download alone: the catalogue is appended afterwards and counts in
    // the hash but not here.
    EXPECT_EQ(result.probe->contentLength, served.size());
    EXPECT_EQ(releases, 1) << "the active library is dropped before indexing";

    // The index holds exactly the text that was hashed, as the tool reads it.
    ASSERT_TRUE(provider->manifest());
    EXPECT_EQ(provider->currentHash(), result.contentHash);
    EXPECT_EQ(QByteArray::fromStdString(provider->manifest()->toJson().dump()), manifestByTool(indexedBytes));
    // One radio entry comes from the provider's list and two come from the catalogue.
    EXPECT_EQ(provider->manifestSectionCount(ContentSection::radio), 1 + 2) << "the free channels are in";
    EXPECT_EQ(sink->utf8Loads, 1) << "a download that is UTF-8 reaches the index as its bytes, never as text";
    // A section's entries are read on request, so the series have to be loaded before they can be
    // looked at.
    wait(provider->loadSection(ContentSection::series));
    const M3UEntryList episodes = provider->sections().value(ContentSection::series);
    ASSERT_EQ(episodes.size(), 6);
    EXPECT_EQ(episodes.front().name, QStringLiteral("Casa 😀 S01E01"));
    EXPECT_TRUE(episodes.back().url.toString().endsWith(QStringLiteral("/906.mkv")));

    // Account and guide detection ran for this playlist, then the live guide picked it up.
    ASSERT_TRUE(pumpUntil([&] { return !liveGuide->sawGuideSource.isEmpty(); }));
    EXPECT_EQ(liveGuide->sawGuideSource, QList<bool>{true});
    const std::optional<EpgSource> guide = accounts.epgFor(QStringLiteral("provider-1"));
    ASSERT_TRUE(guide);
    // The panel's own guide is preferred to the "/guide.xml" named in the list's header. Comparing
    // inside EXPECT_TRUE keeps the address with its password out of the failure output.
    EXPECT_TRUE(guide->url == host.baseUrl() + QStringLiteral("/xmltv.php?username=") + kRoadUser
                                  + QStringLiteral("&password=") + kRoadPassword)
        << "the panel guide behind the stream addresses";
    EXPECT_FALSE(host.requestsTo(QStringLiteral("/player_api.php")).isEmpty());
}

// --- The bytes' road against the text's road ------------------------------------------

// What an index stored for one body: every cache file, the films' rows, its manifest and
// sections.
struct StoredIndex {
    // Sorted by name, so that the key lists of two indexes can be compared directly.
    QMap<QString, QByteArray> files;
    QStringList filmRows;
    QByteArray manifest;
    QHash<ContentSection, QStringList> sections; // every field of each entry
};

// Stores the same download twice, through the adapter and through plain text, and gives access to
// everything both left on disk, so that the two can be compared piece by piece.
class TwoRoadsTest : public M3uRoadTest {
protected:
    // Opens every section, lets the writes end and reads back what was stored.
    StoredIndex storedBy(LazyPlaylistIndex &index, CatalogEntryStore &rows, const QString &folder)
    {
        StoredIndex stored;
        for (ContentSection section : kAllContentSections) {
            wait(index.loadSection(section));
            stored.sections.insert(section, describe(index.sections().value(section)));
        }
        settle(index);
        const QString hash = index.currentHash().value_or(QString());
        // Film rows are written in the background; reading them before the section is reported as
        // present could give an incomplete list.
        EXPECT_TRUE(driveUntil([&] { return wait(rows.hasSection(hash, ContentSection::movies)); }, 100));
        stored.filmRows = describe(wait(rows.pageAll({hash}, {})));
        stored.manifest = QByteArray::fromStdString(index.manifest()->toJson().dump());
        // Every file stored for this body is named by its hash.
        for (const QString &name : QDir(folder).entryList({u'*' + hash + u'*'}, QDir::Files)) {
            // A file that cannot be read leaves a marker in place of its content, which no real
            // cache file is expected to equal.
            QFile file(folder + u'/' + name);
            stored.files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
        return stored;
    }

    // The text road every list took before: the download decoded, the catalogue's
    // lines appended as text, the text indexed. In a folder and store of its own.
    StoredIndex storedByTextRoad(const QByteArray &served)
    {
        QTemporaryDir folder;
        // The cache directory is one setting for all indexes, so it points to the temporary folder
        // only while this index is in use.
        LazySectionCache::setDirectory(folder.path());
        CatalogEntryStore rows(folder.path() + QStringLiteral("/db"));
        LibraryMirrorStore libraryMirror(folder.path() + QStringLiteral("/db"));
        // The index keeps pointers to the two stores, which are declared first and so are
        // destroyed after it.
        LazyPlaylistIndex index(LazyPlaylistIndex::Services{&rows, &registry, &libraryMirror});
        wait(index.loadFromString(QString::fromUtf8(served) + u'\n' + QString::fromUtf8(appendedLines())));
        StoredIndex stored = storedBy(index, rows, folder.path());
        // The film writes must end before the directory is switched back and the local stores go
        // away, or they would reach the wrong place or a store that no longer exists.
        drive(index.waitForFilmWrites());
        LazySectionCache::setDirectory(cacheDir);
        return stored;
    }
};

// How a body is handed over must not show in what is stored: manifest, sections, film rows and
// cache files have to be equal, whether it travelled as bytes or as text.
TEST_F(TwoRoadsTest, BytesAndTextStoreTheSameIndex)
{
    const QByteArray list = providerPlaylist(host.baseUrl());
    QByteArray crlf = list;
    // Changing the line ends keeps the list valid UTF-8, so it still travels as bytes and its
    // carriage returns are part of the hash.
    crlf.replace("\n", "\r\n");
    QByteArray malformed = list;
    malformed.replace("Radio Sol 0", "Radio \xFF Sol 0");
    const struct Case {
        const char *what;
        QByteArray served;
        bool asBytes; // handed over as UTF-8 bytes, else as text
    } cases[] = {
        {"non-ASCII titles, CRLF lines", crlf, true},
        {"a byte-order mark", "\xEF\xBB\xBF" + list, false},
        {"a malformed byte", malformed, false},
    };
    int served = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets an address of its own, from /road1.m3u to /road3.m3u, so that no case is
        // served the reply of another.
        const QString path = QStringLiteral("/road%1.m3u").arg(++served);
        host.on("GET", path, listReply(c.served));
        provider->resetForPlaylistSwitch();
        // The sink counts over the whole test, so each case compares with the value before its
        // load.
        const int utf8LoadsBefore = sink->utf8Loads;

        const ContentSourceLoadResult result = load(profile(host.baseUrl() + path));
        ++successfulIndexings;

        ASSERT_EQ(result.state, ContentSourceLoadState::success);
        EXPECT_EQ(sink->utf8Loads - utf8LoadsBefore, c.asBytes ? 1 : 0);
        const StoredIndex byAdapter = storedBy(*provider, *sql, cacheDir);
        const StoredIndex byText = storedByTextRoad(c.served);
        EXPECT_EQ(byAdapter.manifest, byText.manifest);
        EXPECT_EQ(byAdapter.sections, byText.sections);
        EXPECT_EQ(byAdapter.filmRows, byText.filmRows);
        // Two empty lists would be equal too, so the films have to be there for the comparison to
        // mean something.
        EXPECT_FALSE(byAdapter.filmRows.isEmpty());
        EXPECT_EQ(byAdapter.files.keys(), byText.files.keys());
        // Only the name of a differing file is printed; its content would be long and would carry
        // the credentials.
        for (auto it = byText.files.cbegin(); it != byText.files.cend(); ++it)
            EXPECT_TRUE(byAdapter.files.value(it.key()) == it.value()) << it.key().toStdString() << " differs";
        // Decoding and encoding again gives the text form that is hashed: the byte-order mark
        // disappears, and the byte 0xFF becomes the replacement character, three bytes in UTF-8.
        const QByteArray indexedBytes = QString::fromUtf8(c.served + '\n' + appendedLines()).toUtf8();
        EXPECT_EQ(result.contentHash, sha1sum(indexedBytes));
        // The raw text is stored under its own hash, so the name of the file and the bytes in it
        // have to agree.
        EXPECT_TRUE(byAdapter.files.value(QStringLiteral("tesk_rawm3u_") + *result.contentHash + QStringLiteral(".m3u"))
                    == indexedBytes);
    }
}

// --- Failures -----------------------------------------------------------------------

TEST_F(M3uRoadTest, WithoutAnAddressNothingIsRequested)
{
    // A missing address, an empty one and one of blanks alone are treated alike, which requires
    // trimming before the check.
    for (const std::optional<QString> &url : {std::optional<QString>(), std::optional<QString>(QString()),
                                              std::optional<QString>(QStringLiteral(" \t "))}) {
        const ContentSourceLoadResult result = load(profile(url));
        EXPECT_EQ(result.state, ContentSourceLoadState::error);
        EXPECT_EQ(result.message, QStringLiteral("M3U URL is missing"));
        expectNoLoadFields(result);
    }
    // The message alone would not show that the load stopped early; the counts do.
    EXPECT_EQ(host.requestCount(), 0);
    EXPECT_EQ(sink->loads, 0);
}

// No failure gets as far as the hand-off: the index stays idle, the library is kept and the result
// holds nothing to store.
TEST_F(M3uRoadTest, FailedDownloadsAndOtherPagesAreReportedAndLeaveTheIndexAlone)
{
    // Contains "#EXTINF" in its text, so finding that word somewhere in the body is not enough to
    // take a page for a list.
    const QByteArray html = "<!DOCTYPE html><html><body>#EXTINF is not a playlist</body></html>";
    // The reply with status 500 carries a well-formed list, so the status decides before the body
    // is looked at. An empty body counts as a failed download even with status 200.
    const struct Case {
        const char *what;
        Reply reply;
        ContentSourceLoadState state;
        QString message;
    } cases[] = {
        {"not found", Reply::text("gone", 404), ContentSourceLoadState::networkError, QStringLiteral("Download failed")},
        {"server error", Reply::text("#EXTM3U\n#EXTINF:-1,A\nhttp://a/1\n", 500), ContentSourceLoadState::networkError,
         QStringLiteral("Download failed")},
        {"empty body", Reply::text(""), ContentSourceLoadState::networkError, QStringLiteral("Download failed")},
        {"no content", Reply::statusOnly(204), ContentSourceLoadState::networkError, QStringLiteral("Download failed")},
        {"web page", Reply::withBody(html, "text/html"), ContentSourceLoadState::error, QStringLiteral("Invalid M3U format")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host.on("GET", kPlaylistPath, c.reply);
        // Clearing the log gives each case its own lines, and it is why the password is searched
        // for inside the loop: the check at the end of the test would see only the last case.
        LogCapture::clear();
        const ContentSourceLoadResult result = load(providerProfile());
        EXPECT_EQ(result.state, c.state);
        EXPECT_EQ(result.message, c.message);
        expectNoLoadFields(result);
        // The log names the host, never the address with its credentials.
        EXPECT_FALSE(LogCapture::linesContaining(CredentialMasker::maskUrl(playlistUrl())).isEmpty());
        EXPECT_TRUE(LogCapture::leakedLines().isEmpty()) << "a line carried the provider password";
    }
    EXPECT_EQ(sink->loads, 0);
    EXPECT_EQ(releases, 0);
    EXPECT_EQ(provider->state().status, IndexLoadStatus::idle);
}

// Time is moved by hand, so the limit of 20 seconds is tested to the millisecond without waiting
// for it.
TEST_F(M3uRoadTest, AServerThatNeverAnswersIsANetworkErrorAfterTheResponseTimeOut)
{
    host.on("GET", kPlaylistPath, Reply::text("#EXTM3U\n").delayed(1h));
    // The load is started but not awaited, because the clock has to be moved while the request is
    // open.
    auto task = start(providerProfile());
    ASSERT_TRUE(host.waitForRequests(1));
    // The condition never holds, so this only lets pending events run, giving the load the chance
    // to reach its wait before the clock moves.
    pumpUntil([] { return false; }, 100);
    // Stops at 19,999 ms, where the load must still be waiting; the single millisecond added
    // further down reaches 20,000 and ends it.
    clock->advance(20'000 - 1);
    pumpUntil([] { return false; }, 100);
    EXPECT_FALSE(task.isReady()) << "given up early";
    clock->advance(1);
    const ContentSourceLoadResult result = tesk::testing::waitFor(std::move(task), 5000);
    EXPECT_EQ(result.state, ContentSourceLoadState::networkError);
    EXPECT_EQ(result.message, QStringLiteral("Download failed"));
    EXPECT_EQ(sink->loads, 0);
}

// An empty list is not a failed download: the body does reach the index, which ends up with a
// manifest of 0 entries. No detection is awaited for it, so the count of successful indexings
// stays as it is.
TEST_F(M3uRoadTest, AListWhoseEntriesAreAllSkippedIsEmpty)
{
    // With the free catalogue switched off nothing is appended, and entries without
    // an address are no entries.
    PlaylistSource free = FreeCatalogSeeder::seededEntry(false);
    free.enabled = false;
    ASSERT_TRUE(wait(LocalPlaylistRepository().save({free})));
    host.on("GET", kPlaylistPath, Reply::text("#EXTM3U\n#EXTINF:-1,Uno\n#EXTINF:-1,Dos\n"));

    const ContentSourceLoadResult result = load(providerProfile());
    EXPECT_EQ(result.state, ContentSourceLoadState::empty);
    EXPECT_EQ(result.message, QStringLiteral("La lista M3U no tiene canales reconocibles"));
    expectNoLoadFields(result);
    EXPECT_EQ(sink->loads, 1);
    ASSERT_TRUE(provider->manifest());
    EXPECT_EQ(provider->manifest()->total, 0);
}

// --- Unchanged lists ------------------------------------------------------------------

TEST_F(M3uRoadTest, AMatchingProbeSkipsTheDownload)
{
    // The first load fills the index and supplies the hash and the probe that the second one
    // presents as cached.
    const ContentSourceLoadResult first = loadProviderList();
    ASSERT_EQ(first.state, ContentSourceLoadState::success);
    // Forgets the requests of the first load, so that the single HEAD below belongs to the second.
    host.clearRequests();

    ContentSourceProfile again = providerProfile();
    again.m3uCachedHash = first.contentHash;
    again.m3uRemoteProbe = HttpProbeResult::fromJson(first.probe->toJson()); // as stored with the cache
    const ContentSourceLoadResult result = load(again);

    EXPECT_EQ(result.state, ContentSourceLoadState::success);
    EXPECT_EQ(result.contentHash, first.contentHash);
    EXPECT_EQ(result.sourceUrl, playlistUrl());
    ASSERT_TRUE(result.probe);
    EXPECT_EQ(result.probe->etag, QString::fromLatin1(kEtag));
    // No body was read, so there is no header to take a sample or a guide address from.
    EXPECT_FALSE(result.headerSample);
    EXPECT_FALSE(result.discoveredEpgUrl);
    EXPECT_EQ(methodsTo(kPlaylistPath), QStringList{QStringLiteral("HEAD")});
    // Still the one load from the beginning: the index has entries already and is not fed again.
    EXPECT_EQ(sink->loads, 1);
}

// When the probe cannot prove the list unchanged it is downloaded, and the hash of the download
// decides. It equals the cached one here, so the index is not loaded again.
TEST_F(M3uRoadTest, AProbeThatDoesNotMatchDownloadsAndASameHashKeepsTheIndex)
{
    const ContentSourceLoadResult first = loadProviderList();
    ASSERT_EQ(first.state, ContentSourceLoadState::success);
    const QByteArray served = providerPlaylist(host.baseUrl());
    // In the second row the stored probe and the entity tag sent would match, but status 405 rules
    // the answer out. In the third the answer has status 200 and no validator, and nothing to
    // compare counts as not matching.
    const struct Case {
        const char *what;
        std::optional<Reply> head; // none: HEAD answered from the GET route
        HttpProbeResult stored;
    } cases[] = {
        // Cases that set their own HEAD route come last: a route stays once set.
        {"another entity tag", std::nullopt, HttpProbeResult{200, std::nullopt, std::nullopt, QStringLiteral("\"list-v0\"")}},
        {"HEAD not allowed", Reply::statusOnly(405).header("ETag", kEtag), *first.probe},
        {"no common validator", Reply::statusOnly(200), HttpProbeResult{200, std::nullopt, std::nullopt, QStringLiteral("\"list-v1\"")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.head)
            host.on("HEAD", kPlaylistPath, *c.head);
        host.clearRequests();
        ContentSourceProfile again = providerProfile();
        again.m3uCachedHash = first.contentHash;
        again.m3uRemoteProbe = c.stored;
        const ContentSourceLoadResult result = load(again);

        EXPECT_EQ(methodsTo(kPlaylistPath), (QStringList{QStringLiteral("HEAD"), QStringLiteral("GET")}));
        EXPECT_EQ(result.state, ContentSourceLoadState::success);
        EXPECT_EQ(result.contentHash, sha1sum(withFreeCatalog(served)));
        ASSERT_TRUE(result.probe);
        // The stored probes of the first and third rows have no length, so a value here shows that
        // the result carries the newer probe.
        EXPECT_EQ(result.probe->contentLength, served.size()) << "the probe of the download";
        EXPECT_FALSE(result.headerSample) << "the cached content: nothing new to read";
    }
    EXPECT_EQ(sink->loads, 1) << "the index already holds this content";
}

// The hash of the download is compared with the cached hash and not with that of the index. They
// agree, and since the index has entries it is left alone, although it holds another list.
TEST_F(M3uRoadTest, ASameHashLeavesAnIndexWithEntriesUntouched)
{
    // The index holds another list; the cached hash names the one on the server.
    wait(provider->loadFromString(samplePlaylist()));
    // Remembered before the load, to show afterwards that the index still holds the same text.
    const QString indexedBefore = *provider->currentHash();
    const QByteArray served = providerPlaylist(host.baseUrl());
    ContentSourceProfile cached = providerProfile();
    cached.m3uCachedHash = sha1sum(withFreeCatalog(served));

    const ContentSourceLoadResult result = load(cached);
    EXPECT_EQ(result.state, ContentSourceLoadState::success);
    EXPECT_EQ(result.contentHash, cached.m3uCachedHash);
    ASSERT_TRUE(result.probe);
    EXPECT_EQ(result.probe->etag, QString::fromLatin1(kEtag));
    EXPECT_FALSE(result.headerSample);
    EXPECT_EQ(sink->loads, 0);
    EXPECT_EQ(provider->currentHash(), indexedBefore);
    EXPECT_EQ(releases, 0);
}

// An unchanged list is no reason to leave an empty index empty. With an equal hash the downloaded
// body is handed over; with a matching probe there is no body yet, so a GET has to follow the
// HEAD.
TEST_F(M3uRoadTest, UnchangedListsFillAnEmptyIndexWithTheHashedText)
{
    const QByteArray indexedBytes = withFreeCatalog(providerPlaylist(host.baseUrl()));
    const QString hash = sha1sum(indexedBytes);
    const HttpProbeResult stored{200, std::nullopt, std::nullopt, QString::fromLatin1(kEtag)};
    const struct Case {
        const char *what;
        std::optional<HttpProbeResult> probe;
        QStringList requests;
    } cases[] = {
        {"same hash", std::nullopt, {QStringLiteral("GET")}},
        {"matching probe", stored, {QStringLiteral("HEAD"), QStringLiteral("GET")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the index before each case; the entries left by the first would otherwise make
        // the second stop after the HEAD.
        provider->resetForPlaylistSwitch();
        host.clearRequests();
        ContentSourceProfile cached = providerProfile();
        cached.m3uCachedHash = hash;
        cached.m3uRemoteProbe = c.probe;

        const ContentSourceLoadResult result = load(cached);
        ++successfulIndexings;
        EXPECT_EQ(methodsTo(kPlaylistPath), c.requests);
        EXPECT_EQ(result.state, ContentSourceLoadState::success);
        EXPECT_EQ(result.contentHash, hash);
        EXPECT_EQ(result.sourceUrl, playlistUrl());
        EXPECT_TRUE(result.probe);
        // The index was filled, yet the content counts as the cached one, so no sample is returned
        // for it.
        EXPECT_FALSE(result.headerSample);
        // The free catalogue is in the index too: it holds the text the hash names.
        ASSERT_TRUE(provider->manifest());
        EXPECT_EQ(provider->currentHash(), hash);
        EXPECT_EQ(QByteArray::fromStdString(provider->manifest()->toJson().dump()), manifestByTool(indexedBytes));
    }
}

// The probe says unchanged, but the index is empty and needs the body. When the download then
// fails, reporting success would leave the user with a list that has no entries.
TEST_F(M3uRoadTest, AMatchingProbeWithAnEmptyIndexReportsAFailedDownload)
{
    // The HEAD route is set apart from the GET route so that the probe can match while the
    // download fails.
    host.on("HEAD", kPlaylistPath, Reply::statusOnly(200).header("ETag", kEtag));
    host.on("GET", kPlaylistPath, Reply::text("busy", 503));
    ContentSourceProfile cached = providerProfile();
    // The hash of some other text will do, as no body arrives that could be compared with it.
    cached.m3uCachedHash = sha1Of(QStringLiteral("an earlier list"));
    cached.m3uRemoteProbe = HttpProbeResult{200, std::nullopt, std::nullopt, QString::fromLatin1(kEtag)};

    const ContentSourceLoadResult result = load(cached);
    EXPECT_EQ(result.state, ContentSourceLoadState::networkError);
    EXPECT_EQ(result.message, QStringLiteral("Download failed"));
    EXPECT_EQ(sink->loads, 0);
    EXPECT_EQ(provider->state().status, IndexLoadStatus::idle);
}

// --- The free catalogue's own address -----------------------------------------------------

TEST_F(M3uRoadTest, TheFreeCatalogueComesFromTheServerElseFromThePackagedCopy)
{
    const QString path = FreeCatalogSeeder::catalogPath();
    // Differs from the packaged copy, so the hash of the result tells which of the two was
    // indexed.
    const QByteArray serverCopy = "#EXTM3U\n#EXTINF:-1 group-title=\"TESK Gratis\",Canal del servidor\n"
                                  "https://streams.example.com/tesk/servidor.m3u8\n";
    // The reply with status 500 carries the valid server copy, yet the packaged one must be used.
    // Stopping the server comes last, because nothing in this test starts it again.
    const struct Case {
        const char *what;
        std::optional<Reply> reply; // none: the server is down
        QByteArray indexed;
    } cases[] = {
        {"served", Reply::text(serverCopy), serverCopy},
        {"server error", Reply::text(serverCopy, 500), packagedCatalog()},
        {"web page instead", Reply::withBody("<html>mantenimiento</html>", "text/html"), packagedCatalog()},
        {"server down", std::nullopt, packagedCatalog()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.reply)
            maker.on("GET", path, *c.reply);
        else
            maker.stop();
        const ContentSourceLoadResult result = load(profile(QStringLiteral(" ") + FreeCatalogSeeder::freeCatalogUrl() + u' '));
        // Every case indexes a list with entries, even those where the server fails, so each one
        // starts a detection that the end of the test waits for.
        ++successfulIndexings;
        ASSERT_EQ(result.state, ContentSourceLoadState::success) << result.message.value_or(QString()).toStdString();
        EXPECT_EQ(result.contentHash, sha1sum(c.indexed)) << "nothing is appended to the catalogue itself";
        EXPECT_EQ(result.sourceUrl, FreeCatalogSeeder::freeCatalogUrl());
        EXPECT_EQ(provider->currentHash(), result.contentHash);
    }
}

// Both sources have to fail for this result: the server answers 503 and the path of the packaged
// copy leads nowhere.
TEST_F(M3uRoadTest, TheFreeCatalogueWithoutServerOrPackagedCopyIsAFailedDownload)
{
    maker.on("GET", FreeCatalogSeeder::catalogPath(), Reply::text("busy", 503));
    FreeCatalogSeeder::setBundledAssetPath(QStringLiteral(":/no/such/catalogue.m3u"));
    const ContentSourceLoadResult result = load(profile(FreeCatalogSeeder::freeCatalogUrl()));
    // The replaced path is not tied to the fixture, so it is reset straight after the load, ahead
    // of the checks.
    FreeCatalogSeeder::setBundledAssetPath(QString());
    EXPECT_EQ(result.state, ContentSourceLoadState::networkError);
    EXPECT_EQ(result.message, QStringLiteral("Download failed"));
}
