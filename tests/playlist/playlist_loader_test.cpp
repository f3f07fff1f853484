// The playlist loader end to end: the real M3U adapter, index, cache and mirror over
// private folders, sources in an in-memory secret store, a loopback playlist host and
// virtual time stepped to just before and after each due time.
#include "playlist/playlist_loader_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using namespace tesk;
using namespace tesk::testing;

namespace {

// Each test drives a loader from stored sources to results seen from outside: the requests the
// host recorded, preferences, cache files, database rows and guide calls. Work that goes on after
// a load has returned has to be pumped or settled before its traces are read or the loader is
// restarted. Tests that change the list on the server register this path again with another body
// or entity tag between two loader calls. Where a due time matters, the clock is stepped to just
// before and just after it, so that both an early and a late action fail.
const QString kListPath = QStringLiteral("/list.m3u");

// One query through the sqlite3 program; its output trimmed.
QString sqlite(const QString &database, const QString &query)
{
    // Asking a separate program checks what is really in the database file, without passing
    // through the storage code under test.
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {database, query});
    // The result is not looked at: a program that is absent or too slow gives output that does not
    // match the expected value, so the caller's comparison fails.
    process.waitForFinished(30000);
    // Trimming drops the newline after the last row only; several rows stay separated by newlines,
    // so a query expected to give one value fails when it gives two.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The content hash as the sha1sum program computes it over the UTF-8 bytes.
QString sha1OfText(const QString &text)
{
    QProcess process;
    process.start(QStringLiteral("sha1sum"), {QStringLiteral("-")});
    process.waitForStarted(10000);
    process.write(text.toUtf8());
    // sha1sum prints its digest only at the end of its input; with the channel left open it would
    // wait until the timeout.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    // The output is 40 hexadecimal digits, then spaces and the input's name; only the digits are
    // the hash.
    return QString::fromLatin1(process.readAllStandardOutput().left(40));
}

// Gives the keys in the object's own iteration order, which the tests compare too. That needs a
// Json type that keeps insertion order: a sorting one would put "createdAt" before "hash" and "at"
// before "etag".
QStringList jsonKeys(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

} // namespace

TEST_F(PlaylistLoaderTest, ColdStartDownloadsOnceAndTheNextStartServesTheStoredIndex)
{
    const QString body = providerList(host.baseUrl(), 30, 12);
    host.on("GET", kListPath, listReply(body, "\"v1\""));
    loadStored({m3uSource(QStringLiteral("p1"), QStringLiteral("Mi lista"), kListPath)});
    ASSERT_EQ(loader->state(), PlaylistLoadState::success) << loader->statusLabel().toStdString();
    EXPECT_EQ(methodsTo(kListPath), QStringList{"GET"}) << "nothing cached: no HEAD before the download";
    // The load path taken shows only in the performance log, so the tests recognise it by its
    // message.
    EXPECT_EQ(perfContaining(QStringLiteral("loadActivePlaylist (cache MISS → full download+build)")).size(), 1);
    ASSERT_EQ(guideCalls.size(), 1);
    EXPECT_EQ(guideCalls[0].playlistId, QStringLiteral("p1"));
    EXPECT_EQ(guideCalls[0].delayMs, 0);
    EXPECT_EQ(scopes, QStringList{"p1"});

    // The cache record can be written after the load has returned, so the test waits for it before
    // it reads the file.
    ASSERT_TRUE(pumpUntil([&] { return preferences->contains(QStringLiteral("playlist_v3_p1")); }));
    settleAll();
    // As the preference file holds it.
    QFile file(preferences.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json all = Json::parse(file.readAll().toStdString());
    // The record is JSON text stored as a string inside the preference file's JSON, hence the
    // second parse.
    const Json record = Json::parse(all["playlist_v3_p1"].get<std::string>());
    EXPECT_EQ(jsonKeys(record), (QStringList{"hash", "createdAt", "updatedAt", "fileBytes", "remoteProbe"}));
    // The stored hash covers the downloaded body, a newline and the appended catalog lines, not
    // the body alone. It is computed outside the program, so a mistake in its own hashing cannot
    // cancel out.
    const QString hash = sha1OfText(body + u'\n' + appendedCatalogLines());
    EXPECT_EQ(QString::fromStdString(record["hash"].get<std::string>()), hash);
    EXPECT_EQ(record["remoteProbe"]["etag"], "\"v1\"");

    restart();
    // With the old value left in place, its presence at 20 s would not show that the second start
    // wrote it.
    preferences->remove(PlaylistExpiryService::preferenceKey()); // written by the first start
    loader = makeLoader();
    // Taken before the load, because the due times below are counted from this moment.
    const qint64 start = clock->monotonicMs();
    drive(loader->loadActivePlaylist(), 0); // no virtual time passes: the due times below are exact
    ASSERT_EQ(loader->state(), PlaylistLoadState::success);
    EXPECT_EQ(host.requestCount(), 0) << "the second start needs no request";
    EXPECT_EQ(perfContaining(QStringLiteral("loadActivePlaylist (índice-solo desde disco)")).size(), 1);
    EXPECT_EQ(provider->currentHash(), hash);
    EXPECT_GE(loader->groupCount(), 1);

    // The guide is due 12,000 ms after a start from the stored index, against at once after a
    // download; 11,999 and 12,001 bracket it.
    advanceTo(start, 11'999);
    EXPECT_TRUE(guideCalls.isEmpty());
    advanceTo(start, 12'001);
    ASSERT_EQ(guideCalls.size(), 1);
    // The 12 s wait is the loader's own: the call comes late but still passes a delay of 0.
    EXPECT_EQ(guideCalls[0].delayMs, 0);
    advanceTo(start, 19'999);
    EXPECT_FALSE(preferences->contains(PlaylistExpiryService::preferenceKey()));
    advanceTo(start, 20'001);
    // Stepping the clock only makes the write due; pumping lets the asynchronous work finish.
    ASSERT_TRUE(pumpUntil([&] { return preferences->contains(PlaylistExpiryService::preferenceKey()); }));
    EXPECT_EQ(PlaylistExpiryService::stored()->playlistId, QStringLiteral("p1"));

    // Change probes: HEAD only, at 45 s, 1,800 s and 3,600 s.
    advanceTo(start, 44'990);
    EXPECT_EQ(host.requestCount(), 0);
    const qint64 dueTimes[] = {45'010, 1'800'010, 3'600'010};
    // Each probe must reach the host before the clock moves on, so the number of requests after
    // step i is exactly i + 1.
    for (int i = 0; i < 3; ++i) {
        advanceTo(start, dueTimes[i]);
        ASSERT_TRUE(pumpUntil([&] { return methodsTo(kListPath).size() == i + 1; })) << i;
    }
    EXPECT_EQ(methodsTo(kListPath), (QStringList{"HEAD", "HEAD", "HEAD"}));
    EXPECT_FALSE(loader->playlistChanged());

    // Only the tag differs and the body is the same, so the change has to be noticed from the
    // headers.
    host.on("GET", kListPath, listReply(body, "\"v2\""));
    // The probes keep their spacing of 1,800 s: 3,600 s + 1,800 s = 5,400 s, plus 10 ms to be past
    // it.
    advanceTo(start, 5'400'010);
    EXPECT_TRUE(pumpUntil([&] { return loader->playlistChanged(); })) << "a new entity tag marks the list changed";
    EXPECT_FALSE(methodsTo(kListPath).contains(QStringLiteral("GET")));
}

TEST_F(PlaylistLoaderTest, RefreshOfAnUnchangedListDownloadsNothing)
{
    host.on("GET", kListPath, listReply(providerList(host.baseUrl(), 5, 2), "\"same\""));
    loadStored({m3uSource(QStringLiteral("p1"), QStringLiteral("Mi lista"), kListPath)});
    ASSERT_TRUE(pumpUntil([&] { return preferences->contains(QStringLiteral("playlist_v3_p1")); }));
    // Cleared only after the first load's record is stored, so that what follows can be put down
    // to the refresh.
    host.clearRequests();
    guideCalls.clear();

    run(loader->refreshPlaylist());
    EXPECT_FALSE(methodsTo(kListPath).contains(QStringLiteral("GET")));
    // An unchanged list still leaves a trace: the refresh stores the tag it compared and, as the
    // last key, the time.
    const Json baseline = storedJson(QStringLiteral("tesk.refresh.baseline.p1"));
    ASSERT_TRUE(baseline.is_object());
    EXPECT_EQ(baseline["etag"], "\"same\"");
    EXPECT_EQ(jsonKeys(baseline).last(), QStringLiteral("at"));
    ASSERT_EQ(guideCalls.size(), 1);
    // After a refresh the guide call carries a delay of 2 s, where a first download passes 0.
    EXPECT_EQ(guideCalls[0].delayMs, 2'000);
    const qint64 groups = provider->getLiveGroups().size();
    // The expected label uses the plural, so the list must give at least two groups.
    ASSERT_GE(groups, 2);
    EXPECT_EQ(loader->statusLabel(), QStringLiteral("Actualizado · ") + QString::number(groups) + QStringLiteral(" grupos"));
}

TEST_F(PlaylistLoaderTest, RefreshesAskedForDuringALoadRunOnceHalfASecondAfterIt)
{
    host.on("GET", kListPath, listReply(providerList(host.baseUrl(), 5, 2), "\"v1\""));
    loadStored({m3uSource(QStringLiteral("p1"), QStringLiteral("Mi lista"), kListPath)});
    ASSERT_EQ(loader->state(), PlaylistLoadState::success);

    // The handler runs on the host's thread while the test pumps events, so both values are
    // atomic; shared ownership keeps them alive for as long as the handler holds them.
    auto released = std::make_shared<std::atomic<bool>>(false);
    auto served = std::make_shared<std::atomic<int>>(0);
    const QString changed = providerList(host.baseUrl(), 6, 2, 1);
    // A handler registered for GET also receives HEAD when HEAD has none of its own, which is why
    // it looks at the method first.
    host.on("GET", kListPath, [released, served, changed](const RecordedRequest &request) {
        if (request.method == "HEAD")
            return Reply::statusOnly(405); // never settles the question: every refresh downloads
        // fetch_add returns the value before the addition: the first download sees 0 and is held,
        // the second sees 1 and gets the 500. HEAD requests have returned earlier and are not
        // counted.
        if (served->fetch_add(1) > 0)
            return Reply::statusOnly(500);
        while (!released->load())
            std::this_thread::sleep_for(2ms); // a held answer: the step at which it looks for its release
        return listReply(changed, "\"v2\"");
    });
    // A failing ASSERT leaves the test before the flag is set below; the fixture's copy keeps the
    // held handler within reach.
    releaseHeldRequests = released;
    host.clearRequests();

    // Started without being driven to its end, since it cannot finish while the answer is held.
    auto first = loader->refreshPlaylist();
    ASSERT_TRUE(pumpUntil([&] { return served->load() == 1; }));
    EXPECT_EQ(loader->state(), PlaylistLoadState::loading);
    EXPECT_EQ(loader->statusLabel(), QStringLiteral("Actualizando…"));
    EXPECT_EQ(ImageMemoryCache::instance().maximumSize(), 20);
    // 8 × 1,048,576 bytes: while a load runs, the image cache is limited to 8 MiB and 20 entries.
    // Afterwards it is back at 96 MiB and 260 entries.
    EXPECT_EQ(ImageMemoryCache::instance().maximumSizeBytes(), 8'388'608);
    // These calls return although the first download is still held: they leave a note that a
    // refresh is wanted instead of waiting or downloading.
    for (int i = 0; i < 3; ++i)
        run(loader->refreshPlaylist());

    released->store(true);
    ASSERT_TRUE(pumpUntil([&] { return first.isReady(); }));
    EXPECT_EQ(loader->state(), PlaylistLoadState::success);
    EXPECT_EQ(ImageMemoryCache::instance().maximumSize(), 260);
    EXPECT_EQ(ImageMemoryCache::instance().maximumSizeBytes(), 96LL << 20);

    // The half second counts from the end of the running load, not from the moment the refreshes
    // were asked for.
    const qint64 ended = clock->monotonicMs();
    advanceTo(ended, 499);
    EXPECT_EQ(served->load(), 1);
    advanceTo(ended, 501);
    ASSERT_TRUE(pumpUntil([&] { return served->load() == 2; })) << "the queued refresh runs once";
    ASSERT_TRUE(pumpUntil([&] { return loader->state() != PlaylistLoadState::loading; }));
    // Checked again once the queued refresh has ended: three calls gave one download, so the total
    // is 2 and not 4.
    EXPECT_EQ(served->load(), 2);
    EXPECT_EQ(loader->state(), PlaylistLoadState::error);
    EXPECT_EQ(resets, 0) << "a failed refresh keeps the content that worked";
    // The image cache limits come back after a failed load as well as after a successful one.
    EXPECT_EQ(ImageMemoryCache::instance().maximumSize(), 260);
    EXPECT_EQ(ImageMemoryCache::instance().maximumSizeBytes(), 96LL << 20);
}

TEST_F(PlaylistLoaderTest, UpdateCheckCountsWhatAChangedListAddsAndRemoves)
{
    host.on("GET", kListPath, listReply(providerList(host.baseUrl(), 100, 10), "\"v1\""));
    loadStored({m3uSource(QStringLiteral("p1"), QStringLiteral("Mi lista"), kListPath)});
    ASSERT_TRUE(pumpUntil([&] { return preferences->contains(QStringLiteral("playlist_v3_p1")); }));

    // The list goes from 100 channels and 10 films to 120 and 7, so 20 channels are added and 3
    // films removed; the summaries name only the kinds that changed.
    host.on("GET", kListPath, listReply(providerList(host.baseUrl(), 120, 7), "\"v2\""));
    const PlaylistUpdateCheck changed = run(loader->checkActivePlaylistForUpdates());
    EXPECT_EQ(changed.status, PlaylistUpdateStatus::updateAvailable);
    ASSERT_TRUE(changed.deltas);
    EXPECT_EQ(changed.deltas->addedSummary(), QStringLiteral("20 canales"));
    EXPECT_EQ(changed.deltas->removedSummary(), QStringLiteral("3 películas"));
    EXPECT_FALSE(loader->playlistChanged()) << "the check changes nothing";

    // The GET handler would still serve the changed list, but a refused HEAD makes the check
    // answer "unknown" with the date of the cached copy.
    host.on("HEAD", kListPath, Reply::statusOnly(405));
    const PlaylistUpdateCheck refused = run(loader->checkActivePlaylistForUpdates());
    EXPECT_EQ(refused.status, PlaylistUpdateStatus::unknown);
    EXPECT_EQ(refused.lastUpdated, wait(PlaylistCacheRepository().getMeta(QStringLiteral("p1")))->updatedAt);

    // The HEAD handler has to be replaced too, or the 405 would go on answering. The new tag
    // suggests a change, while the body is the one first loaded.
    host.on("HEAD", kListPath, Reply::text(QByteArray(), 200).header("ETag", "\"v3\""));
    host.on("GET", kListPath, listReply(providerList(host.baseUrl(), 100, 10), "\"v3\""));
    const PlaylistUpdateCheck same = run(loader->checkActivePlaylistForUpdates());
    EXPECT_EQ(same.status, PlaylistUpdateStatus::upToDate);
    // Equal content under a new tag moves the stored baseline to that tag.
    EXPECT_EQ(storedJson(QStringLiteral("tesk.refresh.baseline.p1"))["etag"], "\"v3\"");
}

// The forms a list's bytes can come in: its text's UTF-8 form (kept as bytes all the way),
// the same after a byte-order mark, and with a malformed byte in a title (both decoded
// to text on the way).
struct ListForm {
    // Becomes the suffix of the generated test's name, so it must be unique and hold only letters,
    // digits or underscores.
    const char *name;
    // A plain function pointer, so the lambdas given for it cannot capture anything.
    QByteArray (*bytesOf)(const QString &text);
};

// GoogleTest finds this overload through the argument's namespace, so it must stay in the same one
// as ListForm. Failure messages then show the name instead of the object's raw bytes.
void PrintTo(const ListForm &form, std::ostream *out)
{
    *out << form.name;
}

class PlaylistLoaderFormTest : public PlaylistLoaderTest, public ::testing::WithParamInterface<ListForm> {
protected:
    static Reply formReply(const QString &body, const QByteArray &etag)
    {
        // The tag is chosen apart from the bytes, so a test can serve the same bytes under a new
        // tag and force the loader to compare content.
        return Reply::withBody(GetParam().bytesOf(body), "audio/x-mpegurl").header("ETag", etag);
    }
};

// The update check downloads the list again: the same list is the stored hash whatever
// form it came in, and a changed one is counted from that form.
TEST_P(PlaylistLoaderFormTest, TheUpdateCheckReadsTheListAsTheFirstLoadIndexedIt)
{
    host.on("GET", kListPath, formReply(providerList(host.baseUrl(), 100, 10), "\"v1\""));
    loadStored({m3uSource(QStringLiteral("p1"), QStringLiteral("Mi lista"), kListPath)});
    ASSERT_EQ(loader->state(), PlaylistLoadState::success) << loader->statusLabel().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return preferences->contains(QStringLiteral("playlist_v3_p1")); }));

    // The same list under a new tag: the headers cannot settle the question, so the check has to
    // download. It reports "up to date" only if it hashes the bytes the way the first load did,
    // with the byte-order mark or malformed byte treated alike.
    host.on("GET", kListPath, formReply(providerList(host.baseUrl(), 100, 10), "\"v2\""));
    const PlaylistUpdateCheck same = run(loader->checkActivePlaylistForUpdates());
    EXPECT_EQ(same.status, PlaylistUpdateStatus::upToDate);
    EXPECT_EQ(storedJson(QStringLiteral("tesk.refresh.baseline.p1"))["etag"], "\"v2\"");

    host.on("GET", kListPath, formReply(providerList(host.baseUrl(), 120, 7), "\"v3\""));
    const PlaylistUpdateCheck changed = run(loader->checkActivePlaylistForUpdates());
    EXPECT_EQ(changed.status, PlaylistUpdateStatus::updateAvailable);
    ASSERT_TRUE(changed.deltas);
    EXPECT_EQ(changed.deltas->addedSummary(), QStringLiteral("20 canales"));
    EXPECT_EQ(changed.deltas->removedSummary(), QStringLiteral("3 películas"));

}

// A refresh that finds the list unchanged on its server but the index gone downloads it
// again for the index, which then holds what the first load indexed.
TEST_P(PlaylistLoaderFormTest, AnUnchangedListRefeedsALostIndexAsTheFirstLoadIndexedIt)
{
    host.on("GET", kListPath, formReply(providerList(host.baseUrl(), 30, 12), "\"v1\""));
    loadStored({m3uSource(QStringLiteral("p1"), QStringLiteral("Mi lista"), kListPath)});
    ASSERT_EQ(loader->state(), PlaylistLoadState::success) << loader->statusLabel().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return preferences->contains(QStringLiteral("playlist_v3_p1")); }));
    settleAll();
    const std::optional<QString> indexed = provider->currentHash();
    ASSERT_TRUE(indexed);
    // Downloads are compared with this count, so the first load's own do not matter.
    const qsizetype gets = methodsTo(kListPath).count(QStringLiteral("GET"));

    run(provider->clearIndexCache());
    // With the index still ready, the refresh would have nothing to rebuild and the checks below
    // would prove nothing.
    ASSERT_NE(provider->state().status, IndexLoadStatus::ready);
    run(loader->refreshPlaylist());
    // The refresh may return before the index is fed, so the test drives on until the index
    // reports ready.
    ASSERT_TRUE(driveUntil([&] { return provider->state().status == IndexLoadStatus::ready; }));
    settleAll();
    EXPECT_EQ(perfContaining(QStringLiteral("PlaylistLoader index feed ready=true")).size(), 1);
    EXPECT_EQ(methodsTo(kListPath).count(QStringLiteral("GET")), gets + 1) << "one download";
    // The tag is unchanged, so the extra download served the index alone; an equal hash shows that
    // both paths read this form of the list alike.
    EXPECT_EQ(provider->currentHash(), indexed);
}

INSTANTIATE_TEST_SUITE_P(
        Forms, PlaylistLoaderFormTest,
        ::testing::Values(ListForm{"Utf8", [](const QString &text) { return text.toUtf8(); }},
                          ListForm{"ByteOrderMark", [](const QString &text) { return "\xEF\xBB\xBF" + text.toUtf8(); }},
                          ListForm{"MalformedByte",
                                   [](const QString &text) {
                                       QByteArray bytes = text.toUtf8();
                                       // The literals are split because a hexadecimal escape takes
                                       // in every hexadecimal digit after it, and the "c" of
                                       // "cula" is one. The byte FF cannot occur in valid UTF-8.
                                       // The space after the 1 keeps titles such as number 10 out
                                       // of the match.
                                       return bytes.replace("Pel\xC3\xAD""cula 1 ", "Pel\xFF""cula 1 ");
                                   }}),
        [](const ::testing::TestParamInfo<ListForm> &info) { return std::string(info.param.name); });

TEST_F(PlaylistLoaderTest, CombinedListsMergeIntoOneIndexedTextAndRestartWithoutDownloads)
{
    // The two lists differ on purpose: this one has CRLF line ends, a guide address in its header
    // and a group, while the other has LF, a blank last line and no group.
    const QString sports = QStringLiteral("#EXTM3U url-tvg=\"http://g/x.xml\"\r\n"
                                          "#EXTINF:-1 tvg-id=\"s1\" group-title=\"News\",Uno\r\nhttp://s/1.ts\r\n");
    const QString home = QStringLiteral("#EXTM3U\n#EXTINF:-1 tvg-id=\"h1\",Casa\nhttp://h/2.ts\n\n");
    host.on("GET", QStringLiteral("/sports.m3u"), listReply(sports, "\"s\""));
    host.on("GET", QStringLiteral("/home.m3u"), listReply(home, "\"h\""));
    store({m3uSource(QStringLiteral("9"), QStringLiteral("Sports"), QStringLiteral("/sports.m3u")),
           m3uSource(QStringLiteral("10"), QStringLiteral("Home"), QStringLiteral("/home.m3u"), false)});
    wait(MultiListCombiner::setEnabled(true));
    loader = makeLoader();

    run(loader->loadActivePlaylist());
    ASSERT_EQ(loader->state(), PlaylistLoadState::success) << loader->statusLabel().toStdString();
    // The identifiers are sorted as text, so "10" comes before "9", although the list stored first
    // is "9".
    EXPECT_EQ(scopes, QStringList{"multi:10+9"});
    // The merged text has one bare header, LF line ends and no blank lines. An entry with a group
    // gets its list's name in front, "Sports • News"; one without a group takes the name alone,
    // "Home".
    const QString expected = QStringLiteral("#EXTM3U\n"
                                            "#EXTINF:-1 tvg-id=\"s1\" group-title=\"Sports • News\",Uno\nhttp://s/1.ts\n"
                                            "#EXTINF:-1 tvg-id=\"h1\" group-title=\"Home\",Casa\nhttp://h/2.ts\n");
    // No catalog lines are added here, unlike the hash of a single list: the merged text is hashed
    // as it stands.
    const QString hash = sha1OfText(expected);
    EXPECT_EQ(preferences->getString(QStringLiteral("tesk.multilist.hash"), QString()), hash);
    settleAll();
    EXPECT_EQ(QString::fromUtf8(readCacheFile(QStringLiteral("tesk_rawm3u_") + hash + QStringLiteral(".m3u"))),
              expected);

    restart();
    loader = makeLoader();
    run(loader->loadActivePlaylist());
    EXPECT_EQ(loader->state(), PlaylistLoadState::success);
    EXPECT_EQ(host.requestCount(), 0);
    EXPECT_EQ(provider->currentHash(), hash);
    wait(MultiListCombiner::setEnabled(false));
}

TEST_F(PlaylistLoaderTest, ASwitchDuringAHeldDownloadEndsWithTheNewPlaylist)
{
    const QString bodyB = providerList(host.baseUrl(), 4, 1, 2);
    host.on("GET", QStringLiteral("/a.m3u"), Reply::text("#EXTM3U\n").stalled(0));
    host.on("GET", QStringLiteral("/b.m3u"), listReply(bodyB, "\"b\""));
    store({m3uSource(QStringLiteral("A"), QStringLiteral("Lista A"), QStringLiteral("/a.m3u")),
           m3uSource(QStringLiteral("B"), QStringLiteral("Lista B"), QStringLiteral("/b.m3u"), false)});
    loader = makeLoader();
    // Kept in the fixture instead of being run to its end, because this load stays stuck on A
    // until the host stops.
    pending.push_back(loader->loadActivePlaylist());
    // The switch must come while A's download is under way; before the request has arrived this
    // would be a different case.
    ASSERT_TRUE(pumpUntil([&] { return host.requestsTo(QStringLiteral("/a.m3u")).size() == 1; }));
    ASSERT_EQ(loader->state(), PlaylistLoadState::loading);

    // switchActivePlaylist takes no identifier, so the stored default has to name B before the
    // call.
    ASSERT_TRUE(wait(LocalPlaylistRepository().setDefault(QStringLiteral("B"))));
    run(loader->switchActivePlaylist());
    EXPECT_EQ(loader->state(), PlaylistLoadState::success);
    const QString hashB = sha1Of(withFreeCatalog(bodyB));
    EXPECT_EQ(provider->currentHash(), hashB);
    ASSERT_TRUE(pumpUntil([&] { return preferences->contains(QStringLiteral("playlist_v3_B")); }));
    EXPECT_FALSE(preferences->contains(QStringLiteral("playlist_v3_A")));
    ASSERT_FALSE(guideCalls.isEmpty());
    EXPECT_EQ(guideCalls.last().playlistId, QStringLiteral("B"));

    host.stop(); // the held download of A fails now
    // A's load ends only now, long after B is active. Its failure must not replace the state,
    // index or guide call that belong to B.
    ASSERT_TRUE(pumpUntil([&] { return pending.back().isReady(); }));
    EXPECT_EQ(loader->state(), PlaylistLoadState::success);
    EXPECT_EQ(provider->currentHash(), hashB);
    EXPECT_EQ(guideCalls.last().playlistId, QStringLiteral("B"));
}

TEST_F(PlaylistLoaderTest, WithoutASourceTheLibraryIsResetAndTheExpiryForgotten)
{
    // Planted so that its disappearance shows that the loader removed it.
    preferences->setString(PlaylistExpiryService::preferenceKey(), QStringLiteral("{}"));
    loader = makeLoader();
    run(loader->loadActivePlaylist());
    EXPECT_EQ(loader->state(), PlaylistLoadState::empty);
    EXPECT_EQ(loader->message(), QStringLiteral("No source configured"));
    EXPECT_TRUE(loader->noSourceConfigured());
    EXPECT_EQ(loader->statusLabel(), QStringLiteral("No source configured"));
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(pumpUntil([&] { return !preferences->contains(PlaylistExpiryService::preferenceKey()); }));
    const qint64 start = clock->monotonicMs();
    // 3,700 s lies past the probe times of 45 s, 1,800 s and 3,600 s, so a probe still scheduled
    // would have shown up.
    advanceTo(start, 3'700'000);
    EXPECT_EQ(host.requestCount(), 0) << "no change probe without a source";
}

TEST_F(PlaylistLoaderTest, ALibrarySourceIsCachedAndRestartsFromItsPreview)
{
    servePanelLibrary();
    loadStored({panelSource(QStringLiteral("x:1"))});
    ASSERT_EQ(loader->state(), PlaylistLoadState::success) << loader->statusLabel().toStdString();
    EXPECT_EQ(loader->groupCount(), 100);
    const QString folder = root.path() + QStringLiteral("/playlists");
    ASSERT_TRUE(pumpUntil([&] {
        // The colon of "x:1" becomes an underscore in file names, while the database keeps the
        // identifier as it is.
        return QFile::exists(folder + QStringLiteral("/x_1.json")) && QFile::exists(folder + QStringLiteral("/x_1_preview.json"));
    }));
    settleAll();
    // The mirror is looked up by source and content hash, and can be filled some time after the
    // load has succeeded.
    ASSERT_TRUE(driveUntil([&] { return wait(mirror->hasIndex(QStringLiteral("x:1"), sha1Of(QStringLiteral("library v1")))); }));
    EXPECT_EQ(sqlite(mirror->databasePath(), QStringLiteral("SELECT COUNT(*) FROM catalog_items WHERE source_id = 'x:1';")),
              QStringLiteral("1200"));

    restart();
    loader = makeLoader();
    run(loader->loadActivePlaylist());
    EXPECT_EQ(loader->state(), PlaylistLoadState::success);
    EXPECT_EQ(perfContaining(QStringLiteral("loadActivePlaylist (preview)")).size(), 1);
    // The preview holds at most 90 groups of the library's 100, so this bound also tells it from
    // the full library.
    EXPECT_LE(loader->groupCount(), 90);
    ASSERT_FALSE(activations.isEmpty());
    EXPECT_EQ(activations[0], qMakePair(90, true));

    restart();
    // With the mirror's rows gone, only the JSON files are left to start from.
    ASSERT_TRUE(wait(mirror->deleteSource(QStringLiteral("x:1"))));
    loader = makeLoader();
    run(loader->loadActivePlaylist());
    EXPECT_EQ(loader->state(), PlaylistLoadState::success) << "the JSON files serve without the mirror";
    EXPECT_EQ(perfContaining(QStringLiteral("loadActivePlaylist (preview)")).size(), 1);
}

// With its index files gone, a start from the cached preview builds the index once:
// the preview rung's index feed and the deferred full load share it, so the full
// library is read from the cache once, not twice at the same time.
TEST_F(PlaylistLoaderTest, APreviewStartFeedsTheIndexOnce)
{
    servePanelLibrary();
    loadStored({panelSource(QStringLiteral("x:1"))});
    ASSERT_EQ(loader->state(), PlaylistLoadState::success) << loader->statusLabel().toStdString();
    const QString folder = root.path() + QStringLiteral("/playlists");
    // Without the preview file on disk, the next start would take another path than the one
    // tested.
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(folder + QStringLiteral("/x_1_preview.json")); }));

    restart();
    // Only the index files go; the preview lies in the playlists folder and has to survive.
    ASSERT_TRUE(QDir(cacheDir).removeRecursively());
    loader = makeLoader();
    run(loader->loadActivePlaylist());
    settleAll();
    EXPECT_EQ(perfContaining(QStringLiteral("loadActivePlaylist (preview)")).size(), 1);
    // The full library can be read from the database or from its JSON file, each with its own
    // message. Their sum catches a second read from either.
    const qsizetype fullReads = perfContaining(QStringLiteral("PlaylistCache.read sqlite full")).size()
                                + perfContaining(QStringLiteral("PlaylistCache.read file (")).size();
    EXPECT_EQ(fullReads, 1);
    EXPECT_EQ(provider->state().status, IndexLoadStatus::ready);
    // The index must end up built from the full library, not from the preview that started the
    // load.
    EXPECT_FALSE(provider->isPreviewIndex());
}

TEST_F(PlaylistLoaderTest, AChangedListLeavesOnlyItsNewHashOnDisk)
{
    host.on("GET", kListPath, listReply(providerList(host.baseUrl(), 8, 3, 1), "\"v1\""));
    loadStored({m3uSource(QStringLiteral("p1"), QStringLiteral("Mi lista"), kListPath)});
    ASSERT_EQ(loader->state(), PlaylistLoadState::success);
    // Loading the films stores entries under the current hash, which gives the next version
    // something old to clear away.
    drive(provider->loadSection(ContentSection::movies));
    ASSERT_TRUE(filmsIndexed(*provider->currentHash()));
    settleAll();
    for (int version = 2; version <= 3; ++version) {
        const QString body = providerList(host.baseUrl(), 8 + version, 3, version);
        // For version 2 this gives a list of 10 channels with the tag "v2", for version 3 one of
        // 11 with "v3"; the new tag makes the refresh download.
        host.on("GET", kListPath, listReply(body, QByteArray("\"v") + QByteArray::number(version) + '"'));
        run(loader->refreshPlaylist());
        ASSERT_EQ(loader->state(), PlaylistLoadState::success) << version;
        const QString hash = sha1Of(withFreeCatalog(body));
        ASSERT_EQ(provider->currentHash(), hash);
        drive(provider->loadSection(ContentSection::movies));
        ASSERT_TRUE(filmsIndexed(hash));
        settleAll();
        // The old files may be removed after the refresh has returned, so the check repeats. A
        // name with 40 hexadecimal digits must contain the current hash; names without such a run
        // are ignored.
        ASSERT_TRUE(pumpUntil([&] {
            for (const QString &name : cacheFiles())
                if (name.contains(QRegularExpression(QStringLiteral("[0-9a-f]{40}"))) && !name.contains(hash))
                    return false;
            return true;
        })) << cacheFiles().join(u' ').toStdString();
        // Two hashes left behind would come out as two lines and an empty table as nothing; both
        // differ from the one hash expected.
        EXPECT_EQ(sqlite(sql->databasePath(), QStringLiteral("SELECT DISTINCT hash FROM entries;")), hash) << version;
    }
}

TEST_F(PlaylistLoaderTest, OneCombinableListLoadsAloneAndAnUnchangedReconcileDoesNothing)
{
    host.on("GET", kListPath, listReply(providerList(host.baseUrl(), 3, 1), "\"v1\""));
    PlaylistSource tuner = m3uSource(QStringLiteral("t"), QStringLiteral("Tuner"), QStringLiteral("/tuner"), false);
    // A source of this type is not combined with others, which leaves one list to combine although
    // two are stored.
    tuner.type = PlaylistType::hdhomerun;
    store({m3uSource(QStringLiteral("p1"), QStringLiteral("Mi lista"), kListPath), tuner});
    wait(MultiListCombiner::setEnabled(true));
    loader = makeLoader();
    run(loader->loadActivePlaylist());
    EXPECT_EQ(loader->state(), PlaylistLoadState::success);
    EXPECT_EQ(scopes, QStringList{"p1"}) << "a single list is not combined";
    EXPECT_FALSE(preferences->contains(QStringLiteral("tesk.multilist.hash")));

    // The first load's account detection asks the panel once in the background; let it
    // arrive before the request log is cleared so that only the reconcile's own are counted.
    ASSERT_TRUE(pumpUntil([&] {
        for (const RecordedRequest &request : host.requests())
            if (request.target.startsWith("/player_api.php"))
                return true;
        return false;
    }));
    wait(MultiListCombiner::setEnabled(false));
    host.clearRequests();
    guideCalls.clear();
    // Read after the switch is off. As the single list was already loaded alone, the active source
    // is the same either way and the reconcile finds nothing to do.
    const auto before = run(loader->currentActiveSourceId());
    run(loader->reconcileAfterEnabledChange(before));
    // The reconcile downloads nothing (a change probe the first load left running may
    // still reach the server: only downloads count here).
    QStringList downloads;
    for (const RecordedRequest &request : host.requests())
        if (request.method == "GET")
            downloads << QString::fromLatin1(request.target);
    EXPECT_TRUE(downloads.isEmpty()) << downloads.join(u',').toStdString();
    EXPECT_TRUE(guideCalls.isEmpty());
    EXPECT_EQ(reloadPreparations, 0);
}
