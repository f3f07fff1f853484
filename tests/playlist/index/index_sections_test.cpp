/*
 * Exercises the path from a playlist body to its parsed sections, and from there to the section
 * files, the films' store, the series map and an index made from a ready library. The tests share
 * a provider, a catalogue store, a cache folder and a clock whose time the tests move themselves.
 * A body or a stored manifest has to be loaded before a section is, since a section load without a
 * playlist ends in an error. Much of the work goes on after a call returns, so tests let it finish
 * before they read files or counts. A further provider over the same folder shows what can be read
 * back from disk.
 */
#include "playlist/index_test_support.h"

#include "playlist/parser/section_parser.h"
#include "playlist/index/series_grouping.h"
#include "platform/async/async_counters.h"
#include "platform/async/worker_pool.h"
#include "playlist/index/content_library_index_bootstrap.h"
#include "support/series_map_text.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using namespace tesk;
using namespace tesk::testing;

namespace {

// Stands in for the network. Both parameters are taken by value because a coroutine keeps its own
// copies of them while it is suspended; references could point to values that are gone by then.
QCoro::Task<std::optional<DownloadedBody>> download(std::optional<DownloadedBody> body, std::shared_ptr<int> calls)
{
    // Counted before the pause, so a test can tell that a download has begun while it is still
    // under way.
    ++*calls;
    // The pause keeps the download open long enough for a second section to join it, or for the
    // playlist to change meanwhile.
    co_await Clock::instance().sleepMs(100);
    co_return body;
}

// A download that came as text (its hash left to the index).
DownloadedBody asText(const QString &body)
{
    DownloadedBody out;
    out.text = body;
    return out;
}

// A download kept as its UTF-8 bytes, with the hash the downloader took when `hash`.
DownloadedBody asBytes(const QString &body, bool hash)
{
    DownloadedBody out;
    // The text field stays unset, so the index has to work from the bytes and, when no hash is
    // given, take the hash itself.
    out.utf8 = body.toUtf8();
    if (hash)
        out.hash = sha1Of(body);
    return out;
}

// A playlist of `count` episodes of many series, so that grouping it takes several
// turns of the event loop.
QString seriesPlaylist(int count)
{
    // Each series gets twenty entries in a row: two seasons of ten episodes. Entry 147 is 'Serie 7
    // S1E8', since 147 / 20 is 7, 147 / 10 % 2 + 1 is 1 and 147 % 10 + 1 is 8. A count of 6,000
    // therefore gives 300 series.
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < count; ++i)
        body += m3uEntry(QStringLiteral("SERIES NETFLIX"),
                         QStringLiteral("Serie %1 S%2E%3").arg(i / 20).arg(i / 10 % 2 + 1).arg(i % 10 + 1),
                         QStringLiteral("http://srv/s/%1.mkv").arg(i));
    return body;
}

} // namespace

// --- Section loads ---------------------------------------------------------------------

TEST_F(IndexProviderTest, ASectionIsParsedOnceAndReadFromItsFileLater)
{
    wait(provider->loadFromString(samplePlaylist()));
    LogCapture::clear();
    // Each change is seen as it happens: a worker may finish before its result is
    // awaited, so the whole load can even end inside the first call.
    QList<bool> loadingSeen;
    const auto watch = QObject::connect(provider.get(), &LazyPlaylistIndex::changed,
                                        [&] { loadingSeen << provider->isSectionLoading(kMovies); });
    // Both loads are started before either is awaited, so the second meets a section that is
    // already loading or just loaded. The single log line checked below shows that it did not
    // parse the body again.
    auto first = provider->loadSection(kMovies);
    auto second = provider->loadSection(kMovies);
    // The second task is awaited first on purpose: it has to end properly without anyone having
    // waited for the first.
    wait(std::move(second));
    wait(std::move(first));
    // The watcher has to go before the later loads, whose changes would otherwise be added to the
    // list being checked.
    QObject::disconnect(watch);
    ASSERT_FALSE(loadingSeen.isEmpty());
    EXPECT_TRUE(loadingSeen.first()) << "the section is shown as loading first";
    EXPECT_FALSE(loadingSeen.last());
    const QStringList lines = perfContaining(QStringLiteral("SECTION "));
    ASSERT_EQ(lines.size(), 1);
    // The word after READY names the source: 'parse' here, and 'cache' for the second provider
    // below. The time taken follows the prefix and is left out of the comparison because it
    // varies.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("SECTION movies READY parse n=2 in "))) << lines[0].toStdString();
    EXPECT_TRUE(provider->isSectionReady(kMovies));
    const M3UEntryList movies = provider->sections().value(kMovies);
    ASSERT_EQ(movies.size(), 2);
    EXPECT_EQ(movies[0].name, QStringLiteral("Película Ñandú (2024)"));
    EXPECT_EQ(movies[0].index, 1) << "positions count every entry of the body";
    EXPECT_EQ(movies[0].year, 2024);
    // Entries 2 and 3 belong to other sections, so the second film stands at 4 and not at 2.
    EXPECT_EQ(movies[1].index, 4);

    int notifications = 0;
    QObject::connect(provider.get(), &LazyPlaylistIndex::changed, [&] { ++notifications; });
    wait(provider->loadSection(kMovies));
    EXPECT_EQ(notifications, 0) << "a ready section is not loaded again";

    // Lets the section file reach the disk. Without it the next provider could find no file and
    // would parse the body again, and the check for 'cache' would fail.
    settle();
    auto next = makeProvider();
    wait(next->loadFromString(samplePlaylist()));
    LogCapture::clear();
    wait(next->loadSection(kMovies));
    ASSERT_EQ(perfContaining(QStringLiteral("SECTION ")).size(), 1);
    EXPECT_TRUE(perfContaining(QStringLiteral("SECTION "))[0].startsWith(QStringLiteral("SECTION movies READY cache n=2")));
    EXPECT_EQ(next->sections().value(kMovies).size(), 2);
}

// A section's parse, the series grouping and the films' store write leave the heap
// with the blocks their workers let go of; the home starts them on its own and may be
// the only screen for a long time, so each hands that memory back once it ends instead
// of at the next change of section.
TEST_F(IndexProviderTest, BackgroundLoadsGiveTheirFreedMemoryBackOnceTheyEnd)
{
    // The pool is drained first, so that a trim running in a worker has written its log line
    // before the lines are counted.
    const auto trims = [] {
        workerPool().waitForDone();
        return LogCapture::linesContaining(QStringLiteral("[Tesk][Memory] returned freed memory")).size();
    };
    // The sample's first line is cut off, because the series playlist already begins with the
    // #EXTM3U header and the joined body must have just one.
    const QString body = seriesPlaylist(60) + samplePlaylist().section(u'\n', 1);
    wait(provider->loadFromString(body));
    settle();
    clock->advance(60'000); // a trim the load itself asked for is over
    workerPool().waitForDone();
    LogCapture::clear();

    struct Load {
        const char *what;
        std::function<void()> run;
    };
    // The order of the three matters: loading the film section in the first step also puts the
    // films in line for the store, and the third step waits for that write.
    const Load loads[] = {
            {"a section", [&] { wait(provider->loadSection(kMovies)); }},
            {"the series grouping",
             [&] {
                 wait(provider->loadSection(kSeries));
                 // Asking for the index is what starts the grouping; the map stays empty until the
                 // grouping has ended.
                 ASSERT_TRUE(driveUntil([&] { return !provider->index().seriesMap->isEmpty(); }));
             }},
            {"the films' store write", [&] { ASSERT_TRUE(filmsIndexed(sha1Of(body))); }},
    };
    for (const Load &load : loads) {
        SCOPED_TRACE(load.what);
        const qsizetype before = trims();
        load.run();
        // The number of trims has to grow past the one taken before this load, so a trim left from
        // an earlier step does not count.
        EXPECT_TRUE(driveUntil([&] { return trims() > before; }, 100)) << "no trim after " << load.what;
    }
}

// A list with a start of its own for every picture fills the process's 4,096 address
// starts; a second list loaded after it shares the starts of its addresses again: the
// starts only the first list's entries held go back when it is replaced.
TEST_F(IndexProviderTest, ASecondListAfterAFullStartTableSharesItsAddressesStarts)
{
    // The table is shared by the whole process, so starts held by entries of other tests would
    // change the sizes checked below.
    AddressPrefixTable &starts = AddressPrefixTable::shared();
    starts.releaseUnheld(); // what earlier tests left
    QString first = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < 4096; ++i)
        for (int copy = 0; copy < 2; ++copy)
            first += QStringLiteral("#EXTINF:-1 tvg-logo=\"http://pictures%1.example/p%2.png\" group-title=\"Noticias\","
                                    "Canal c%1\nhttp://srv/u/p/%1\n")
                         .arg(i)
                         .arg(copy);
    wait(provider->loadFromString(first));
    wait(provider->loadSection(ContentSection::live));
    settle();
    ASSERT_EQ(provider->sections().value(ContentSection::live).size(), 8192);
    // The list has 4,097 different starts, one more than the table takes, so the size stops at
    // 4,096 and the table is full when the second list arrives.
    EXPECT_EQ(starts.size(), 4096);

    QString second = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < 50; ++i)
        second += QStringLiteral("#EXTINF:-1 tvg-logo=\"http://logos.example/%1.png\" group-title=\"Noticias\","
                                 "Otro c%1\nhttp://line.example/u/p/%1\n")
                      .arg(i);
    wait(provider->loadFromString(second));
    // This has to be over before the section is parsed: the new addresses can be given shared
    // starts only once the old ones have made room.
    workerPool().waitForDone(); // the first list's entries are let go in a worker
    wait(provider->loadSection(ContentSection::live));
    const M3UEntryList entries = provider->sections().value(ContentSection::live);
    ASSERT_EQ(entries.size(), 50);
    for (const M3UEntry &entry : entries) {
        SCOPED_TRACE(entry.name.toStdString());
        EXPECT_EQ(entry.logo.prefix(), QStringLiteral("http://logos.example/"));
        // Compares the addresses of the characters, not the text: equal pointers show that the
        // entries share one stored start instead of holding equal copies.
        EXPECT_EQ(entry.logo.prefix().data(), entries.front().logo.prefix().data());
        EXPECT_EQ(entry.url.prefix(), QStringLiteral("http://line.example/u/p/"));
    }
    // A shared start must not change the whole address, so start and remainder are also compared
    // joined together.
    EXPECT_EQ(entries.back().logo, QStringLiteral("http://logos.example/49.png"));
    EXPECT_LE(starts.size(), 4096);
}

TEST_F(IndexProviderTest, ASectionWithoutAPlaylistFailsAndIsTriedAgain)
{
    // Records the state at each notification, so the order of the steps is checked and not just
    // the final result.
    QList<IndexLoadStatus> seen;
    QObject::connect(provider.get(), &LazyPlaylistIndex::changed,
                     [&] { seen << (provider->isSectionLoading(kMovies) ? IndexLoadStatus::loading
                                    : provider->isSectionError(kMovies) ? IndexLoadStatus::error
                                                                        : IndexLoadStatus::idle); });
    wait(provider->loadSection(kMovies));
    EXPECT_TRUE(provider->isSectionError(kMovies));
    EXPECT_EQ(provider->sectionError(kMovies), QStringLiteral("No hay una lista de reproducción activa"));
    wait(provider->loadSection(kMovies));
    // Two full rounds of loading and error show that the second call tried again instead of
    // answering with the remembered error.
    EXPECT_EQ(seen, (QList<IndexLoadStatus>{IndexLoadStatus::loading, IndexLoadStatus::error, IndexLoadStatus::loading,
                                           IndexLoadStatus::error}));
    // The failure belongs to the film section alone; a section nobody asked for is neither ready,
    // loading nor in error.
    EXPECT_FALSE(provider->isSectionReady(ContentSection::radio));
    EXPECT_FALSE(provider->isSectionLoading(ContentSection::radio));
    EXPECT_FALSE(provider->isSectionError(ContentSection::radio));
    EXPECT_FALSE(provider->sectionError(ContentSection::radio).has_value());
}

TEST_F(IndexProviderTest, AManifestThatDisagreesWithTheLoadedSectionIsHealed)
{
    // A stored manifest that undercounts the films and misses one of their groups.
    PlaylistManifest stored = parseManifestFromM3U(samplePlaylist());
    // The sample has two films in two groups and seven entries in all. The stored manifest is
    // wrong by one film, one group and, to match, one in the total.
    stored.counts[kMovies] = 1;
    stored.groups[kMovies] = QStringList{QStringLiteral("ESTRENOS 2024")};
    stored.total = 6;
    // Saved before the playlist is loaded, so that the load finds this manifest for the body's
    // hash and takes it instead of making its own. The total of 6 checked below shows that it did.
    wait(LazySectionCache::saveManifest(stored.toJson()));
    wait(provider->loadFromString(samplePlaylist()));
    ASSERT_EQ(provider->manifest()->total, 6);
    const qint64 generation = provider->cacheGeneration();

    LogCapture::clear();
    wait(provider->loadSection(kMovies));
    EXPECT_EQ(perfContaining(QStringLiteral("MANIFEST healed")),
              QStringList{QStringLiteral("MANIFEST healed movies: 1→2 groups 1→2")});
    EXPECT_EQ(provider->manifest()->counts.value(kMovies), 2);
    // The total is corrected by the same difference as the section's count: 6 + (2 - 1) = 7.
    EXPECT_EQ(provider->manifest()->total, 7);
    EXPECT_EQ(provider->manifest()->groups.value(kMovies),
              (QStringList{QStringLiteral("ACCION (CAST)"), QStringLiteral("ESTRENOS 2024")}));
    // Anything made from the wrong groups or counts is out of date once the manifest is corrected,
    // so the generation has to rise.
    EXPECT_GT(provider->cacheGeneration(), generation);
    settle();
    // The correction must also reach the disk, or the next start would read the wrong manifest
    // again.
    const auto onDisk = wait(LazySectionCache::loadManifest(hashOfSample()));
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(PlaylistManifest::fromJson(*onDisk), *provider->manifest());

    // A section that agrees changes nothing.
    LogCapture::clear();
    wait(provider->loadSection(ContentSection::live));
    EXPECT_TRUE(perfContaining(QStringLiteral("MANIFEST healed")).isEmpty());
}

TEST_F(IndexProviderTest, FilmsReachTheCatalogueStoreFiveSecondsAfterTheirSectionLoads)
{
    wait(provider->loadFromString(samplePlaylist()));
    settle();
    wait(provider->loadSection(kMovies));
    // The five seconds are measured from here, so the checks below depend on the test's clock and
    // not on how fast the machine is.
    const qint64 sectionLoadedAt = clock->monotonicMs();
    EXPECT_EQ(provider->filmWritesInDelay(), 1);
    // 100 ms before the delay ends (the section file is written meanwhile) the films
    // still wait; then they go.
    ASSERT_TRUE(driveUntil([&] {
        return clock->monotonicMs() >= sectionLoadedAt + 5'000 - 100;
    }));
    EXPECT_EQ(provider->filmWritesInDelay(), 1);
    EXPECT_FALSE(wait(sql->hasSection(hashOfSample(), kMovies)));
    // The last 100 ms bring the time to the end of the delay. The write leaves the delay as soon
    // as the clock moves, but the rows are in the store only after the wait that follows.
    clock->advance(100);
    EXPECT_EQ(provider->filmWritesInDelay(), 0);
    ASSERT_TRUE(filmsIndexed(hashOfSample()));
    EXPECT_EQ(movieRows(hashOfSample()), 2);
    ASSERT_TRUE(driveUntil([&] { return !perfContaining(QStringLiteral("FILMS stored")).isEmpty(); }));
    EXPECT_EQ(perfContaining(QStringLiteral("FILMS stored")), QStringList{QStringLiteral("FILMS stored n=2")})
            << "the log tells when the films are in";

    // Opens the store's file over a connection of its own, so the checks see what was really
    // written and can alter rows behind the store's back.
    SQLite::Database db(sql->databasePath().toStdString(), SQLite::OPEN_READWRITE);
    EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), 1);
    // The films' rows carry the number 2 in the section column. That number is part of the stored
    // data, so changing it would leave existing rows unfound.
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM entries WHERE section = 2 AND hash = '" + hashOfSample().toStdString() + "'").getInt(), 2);

    // Films already in the store for this body are not written again.
    db.exec("UPDATE entries SET name = 'marked'");
    auto next = makeProvider();
    wait(next->loadFromString(samplePlaylist()));
    wait(next->loadSection(kMovies));
    clock->advance(5'000);
    // Waits until a write, if there were one, would be over; otherwise the check below could pass
    // simply because it came too early.
    wait(next->waitForFilmWrites());
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM entries WHERE name = 'marked'").getInt(), 2);
}

// A films write that fails says so: the log never tells of films stored that are not.
TEST_F(IndexProviderTest, AFailedFilmsWriteIsLoggedAsAFailure)
{
    // A plain file where the store's folder should be: the store cannot open.
    const QString blocked = root.path() + QStringLiteral("/blocked");
    {
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The provider goes before the store it was made with is replaced, and a new one is then made
    // for the blocked store.
    provider.reset();
    sql = std::make_unique<CatalogEntryStore>(blocked);
    provider = makeProvider();
    wait(provider->loadFromString(samplePlaylist()));
    settle();
    wait(provider->loadSection(kMovies));
    ASSERT_TRUE(driveUntil([&] { return !perfContaining(QStringLiteral("FILMS ")).isEmpty(); }));
    // The search matches every line about films, so this also rules out a 'FILMS stored' line next
    // to the failure. The number is that of the films that were to be written.
    EXPECT_EQ(perfContaining(QStringLiteral("FILMS ")), QStringList{QStringLiteral("FILMS store failed n=2")});
}

// Films still in their delay go with the index: the wait ends with it and nothing is
// written, instead of the write's coroutine staying parked for the rest of the delay
// (or, at the program's end, for good).
TEST_F(IndexProviderTest, FilmsStillInTheirDelayEndWithTheIndex)
{
    wait(provider->loadFromString(samplePlaylist()));
    settle();
    wait(provider->loadSection(kMovies));
    ASSERT_EQ(provider->filmWritesInDelay(), 1);
    // The task is taken while the provider still exists and must remain usable after it has gone.
    const QCoro::Task<> writes = provider->waitForFilmWrites();
    provider.reset();
    // Checked without letting the event loop run or the clock move: destroying the provider has to
    // end the wait by itself.
    EXPECT_TRUE(writes.isReady());
    // Moves past the moment at which the write was due, so a delay that had survived the provider
    // would now store its films and fail the next check.
    clock->advance(5'000);
    EXPECT_FALSE(wait(sql->hasSection(hashOfSample(), kMovies)));
}

TEST_F(IndexProviderTest, AMissingBodyIsDownloadedAgainOnlyWhenItIsTheIndexedOne)
{
    // One entry more gives the body another hash, and that is how the index can tell that the
    // server's list is no longer the indexed one.
    const QString changed = samplePlaylist() + m3uEntry(QStringLiteral("Noticias"), QStringLiteral("Nuevo"), QStringLiteral("http://srv/n"));
    struct Case {
        const char *what;
        bool withDownloader;
        std::optional<DownloadedBody> downloaded;
        std::optional<QString> error; // none: the section loads
    } cases[] = {
        {"the same body", true, asText(samplePlaylist()), std::nullopt},
        {"the same body as its bytes, hashed by the downloader", true, asBytes(samplePlaylist(), true), std::nullopt},
        {"the same body as its bytes", true, asBytes(samplePlaylist(), false), std::nullopt},
        {"a body changed on the server", true, asText(changed),
         QStringLiteral("La lista de canales ha cambiado en el servidor; actualiza la lista para ver esta sección")},
        {"a body changed on the server, as its bytes", true, asBytes(changed, false),
         QStringLiteral("La lista de canales ha cambiado en el servidor; actualiza la lista para ver esta sección")},
        {"nothing downloaded", true, std::nullopt, QStringLiteral("No se pudo descargar la lista de canales (M3U)")},
        {"an empty download", true, asText(QString()), QStringLiteral("No se pudo descargar la lista de canales (M3U)")},
        {"an empty download of bytes", true, asBytes(QString(), false),
         QStringLiteral("No se pudo descargar la lista de canales (M3U)")},
        {"no downloader", false, std::nullopt, QStringLiteral("No se pudo descargar la lista de canales (M3U)")},
    };
    // Indexes the sample once, so that its manifest is on disk for the fresh provider of each case
    // to start from.
    wait(provider->loadFromString(samplePlaylist()));
    settle();
    const QString bodyPath = LazySectionCache::rawBodyPath(hashOfSample());
    for (const Case &c : cases) {
        // The section files have to go together with the body: a section that still had its file
        // would be read from there and never ask for a download. The manifest stays, because
        // tryLoadFromDiskCache needs it.
        QFile::remove(bodyPath);
        QFile::remove(LazySectionCache::sectionPath(hashOfSample(), kMovies));
        QFile::remove(LazySectionCache::sectionPath(hashOfSample(), ContentSection::live));
        // A new provider has no sections or body in memory from the case before, so each case
        // really starts from the disk.
        provider = makeProvider();
        ASSERT_TRUE(wait(provider->tryLoadFromDiskCache(hashOfSample())));
        auto calls = std::make_shared<int>(0);
        if (c.withDownloader)
            provider->setM3uDownloader([body = c.downloaded, calls] { return download(body, calls); });
        // Two sections opened together share one download.
        auto movies = provider->loadSection(kMovies);
        // Started while the film section may still wait for its download. Both sections need the
        // same body, so the call count has to stay at 1.
        auto live = provider->loadSection(ContentSection::live);
        drive(std::move(movies));
        drive(std::move(live));
        EXPECT_EQ(*calls, c.withDownloader ? 1 : 0) << c.what;
        if (!c.error) {
            EXPECT_TRUE(provider->isSectionReady(kMovies)) << c.what;
            EXPECT_TRUE(provider->isSectionReady(ContentSection::live)) << c.what;
            EXPECT_EQ(provider->sections().value(kMovies).size(), 2) << c.what;
            // A matching download is put back as the body file, so later sections need no download
            // of their own.
            EXPECT_EQ(readCacheFile(QFileInfo(bodyPath).fileName()), samplePlaylist().toUtf8()) << c.what;
        } else {
            // Both sections waited for the same download, so both have to report its failure.
            EXPECT_EQ(provider->sectionError(kMovies), c.error) << c.what;
            EXPECT_EQ(provider->sectionError(ContentSection::live), c.error) << c.what;
            EXPECT_FALSE(QFile::exists(bodyPath)) << c.what << ": nothing is stored under the indexed hash";
        }
        // Lets this case's writes end before the next case removes the same files; a late write
        // could bring one of them back.
        settle();
    }
}

TEST_F(IndexProviderTest, ADownloadForTheDroppedPlaylistIsNotTakenAsTheNextOnesBody)
{
    // Two playlists indexed earlier whose body files have gone: each section load
    // downloads the active playlist again.
    const QString first = samplePlaylist();
    // The second list differs by one film, so three films instead of two show which body a section
    // was parsed from.
    const QString second = samplePlaylist()
        + m3uEntry(QStringLiteral("ESTRENOS 2024"), QStringLiteral("Otra (2020)"), QStringLiteral("http://srv/m/2"));
    for (const QString &body : {first, second}) {
        wait(provider->loadFromString(body));
        settle();
        provider->resetForPlaylistSwitch();
        // The body file goes but the manifest stays. No section was loaded, so there is no section
        // file either, and a later section load has to download.
        QFile::remove(LazySectionCache::rawBodyPath(sha1Of(body)));
    }
    provider = makeProvider();
    QString active = first; // what the server gives for the active playlist
    auto calls = std::make_shared<int>(0);
    // The lambda sees the variable by reference but copies its text when a download starts. The
    // first download therefore still delivers the first list after the variable has changed to the
    // second.
    provider->setM3uDownloader([&active, calls] { return download(asText(active), calls); });

    ASSERT_TRUE(wait(provider->tryLoadFromDiskCache(sha1Of(first))));
    auto stale = provider->loadSection(kMovies);
    // Makes sure the first download is under way before the playlist is switched; otherwise there
    // would be no stale result to guard against.
    ASSERT_TRUE(pumpUntil([&] { return *calls == 1; }));
    provider->resetForPlaylistSwitch();
    active = second;
    ASSERT_TRUE(wait(provider->tryLoadFromDiskCache(sha1Of(second))));
    auto current = provider->loadSection(kMovies);
    // The load for the dropped playlist still has to come to an end, and whatever it brings must
    // not touch the section of the second one.
    drive(std::move(stale));
    drive(std::move(current));

    EXPECT_EQ(*calls, 2) << "the second playlist's body is downloaded for it";
    ASSERT_TRUE(provider->isSectionReady(kMovies)) << provider->sectionError(kMovies).value_or(QString()).toStdString();
    // Two films from the sample and the added 'Otra (2020)' make three; a result of 2 would mean
    // that the stale body was used.
    EXPECT_EQ(provider->sections().value(kMovies).size(), 3);
    EXPECT_EQ(readCacheFile(QFileInfo(LazySectionCache::rawBodyPath(sha1Of(second))).fileName()),
              second.toUtf8());
}

namespace {
// `count` films, enough for several batches of the catalogue store.
QString filmsPlaylist(int count)
{
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < count; ++i)
        body += m3uEntry(QStringLiteral("ESTRENOS 2024"), QStringLiteral("Film %1 (2024)").arg(i),
                         QStringLiteral("http://srv/movie/u/p/%1.mkv").arg(i));
    return body;
}
} // namespace

TEST_F(IndexProviderTest, FilmsWaitingForTheStoreDoNotBringBackDeletedData)
{
    struct Case {
        const char *what;
        int films;
        // When set, the deletion comes after the first batch has been written; otherwise the films
        // are still waiting in their delay.
        bool deleteWhileWriting;
    } cases[] = {
        {"deleted before the delay ends", 3, false},
        {"deleted while the films are being written", 2000, true},
    };
    for (const Case &c : cases) {
        const QString body = filmsPlaylist(c.films);
        const QString hash = sha1Of(body);
        provider = makeProvider();
        wait(provider->loadFromString(body));
        wait(provider->loadSection(kMovies));
        settle();
        if (c.deleteWhileWriting) {
            // The delay ends and the first batch is in; the store waits in its pause
            // (virtual time stands still), the section is not marked yet.
            clock->advance(5'000);
            // The write is caught between two batches. This works only as long as 2,000 films are
            // more than one batch, because with fewer the row count would never equal the batch
            // size.
            ASSERT_TRUE(pumpUntil([&] { return movieRows(hash) == CatalogEntryStore::kWriteBatch; })) << c.what;
            // A section is marked as present only after its last batch, so films that are half
            // written are not taken for a complete section.
            ASSERT_FALSE(wait(sql->hasSection(hash, kMovies))) << c.what;
        }
        EXPECT_TRUE(drive(provider->deleteIndexedData(hash))) << c.what;
        // Virtual time runs on past the delay and through every pause of a write.
        pumpUntil([&] {
            // The predicate is never true, so the pump runs up to its limit and moves the clock by
            // 100 ms at every check.
            clock->advance(100);
            return false;
        }, 500);
        // A write that went on after the deletion would show up here as rows under the deleted
        // hash.
        EXPECT_EQ(movieRows(hash), 0) << c.what;
        EXPECT_FALSE(wait(sql->hasSection(hash, kMovies))) << c.what;
        EXPECT_TRUE(cacheFiles().isEmpty()) << c.what;

        // Indexing the same body again later stores its films again.
        wait(provider->loadFromString(body));
        wait(provider->loadSection(kMovies));
        EXPECT_TRUE(filmsIndexed(hash)) << c.what;
        EXPECT_EQ(movieRows(hash), c.films) << c.what;
        // Clears this case's data, because the next one expects the cache folder to be empty after
        // its own deletion.
        wait(provider->deleteIndexedData(hash));
    }
}

// --- Series map ----------------------------------------------------------------------------

TEST_F(IndexProviderTest, TheSeriesMapIsBuiltOnceInTheBackgroundAndDrivesNavigation)
{
    wait(provider->loadFromString(seriesPlaylist(6000)));
    wait(provider->loadSection(kSeries));
    int notifications = 0;
    QObject::connect(provider.get(), &LazyPlaylistIndex::changed, [&] { ++notifications; });

    // Asking for the index never waits for the grouping: the call returns the map at hand and
    // starts a build if that map is out of date. The second call meets a running build and must
    // not start another, as the single notification shows.
    const PlaylistIndex first = provider->index();
    const PlaylistIndex second = provider->index();
    EXPECT_TRUE(first.seriesMap->isEmpty()) << "the previous map is returned while the new one is built";
    EXPECT_EQ(second.seriesMap, first.seriesMap);
    const qint64 generationWhileBuilding = provider->cacheGeneration();
    ASSERT_TRUE(pumpUntil([&] { return !provider->index().seriesMap->isEmpty(); }));
    EXPECT_EQ(notifications, 1) << "one rebuild ran";
    // Whatever was made from the empty map (a rail of new series) is stale now.
    const qint64 generationAfterBuild = provider->cacheGeneration();
    EXPECT_GT(generationAfterBuild, generationWhileBuilding);
    const SeriesMapPtr map = wait(provider->ensureSeriesMapReady());
    EXPECT_EQ(map, provider->index().seriesMap) << "an up-to-date map is not built again";
    // 6,000 episodes at twenty a series make 300 series.
    EXPECT_EQ(map->size(), 300);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(provider->cacheGeneration(), generationAfterBuild) << "a map that is up to date changes nothing";

    const SeriesGroup *serie = map->find(QStringLiteral("serie 7"));
    ASSERT_NE(serie, nullptr);
    EXPECT_EQ(serie->totalEpisodes(), 20);
    provider->openSeries(QStringLiteral("serie 7"));
    EXPECT_EQ(provider->state().activeSeriesKey, QStringLiteral("serie 7"));
    // Opening a known series also picks a season, here the first of its two.
    EXPECT_EQ(provider->state().activeSeason, 1);
    provider->openSeries(QStringLiteral("no such series"));
    EXPECT_EQ(provider->state().activeSeriesKey, QStringLiteral("no such series"));
    EXPECT_EQ(provider->state().activeSeason, 1) << "an unknown series keeps the season";
    const int before = notifications;
    provider->clearSeriesNavigation();
    // Both values are optional, so this asks whether either is set at all, not whether it is zero
    // or empty.
    EXPECT_FALSE(provider->state().activeSeriesKey || provider->state().activeSeason);
    provider->clearSeriesNavigation();
    EXPECT_EQ(notifications, before + 1) << "clearing nothing notifies nobody";
}

TEST_F(IndexProviderTest, TheSeriesMapIsGroupedInAWorkerAsTheUiThreadWouldGroupIt)
{
    // Serie 3 is also published in another group with clashing episodes: it splits.
    QString body = seriesPlaylist(6000);
    // These repeat episodes 1 and 2 of season 1, which the first group already has. The clash is
    // what keeps the two publications apart as separate series.
    for (int episode = 1; episode <= 2; ++episode)
        body += m3uEntry(QStringLiteral("SERIES HBO"), QStringLiteral("Serie 3 S1E%1").arg(episode),
                         QStringLiteral("http://srv/h/%1.mkv").arg(episode));
    wait(provider->loadFromString(body));
    wait(provider->loadSection(kSeries));
    // The counter rises when grouping on this thread gives way to the event loop. If it stays the
    // same for so many entries, the work was not done here.
    const quint64 yieldsBefore = seriesGroupingYields().count();
    ASSERT_TRUE(provider->index().seriesMap->isEmpty()); // starts the build
    ASSERT_TRUE(pumpUntil([&] { return !provider->index().seriesMap->isEmpty(); }));
    EXPECT_EQ(seriesGroupingYields().count(), yieldsBefore) << "6,002 entries grouped without a turn here";

    const SeriesMapPtr map = provider->index().seriesMap;
    // Parses the same body once more and groups it on this thread, which gives a reference made
    // without the provider.
    const M3UEntryList entries = parseSectionFromM3U(SectionParseArgs{body, kSeries});
    const SeriesMap onThisThread = QCoro::waitFor(groupSeriesEntriesAsync(entries));
    // Compared as text descriptions, so that a difference in any described series shows up
    // readably in the failure.
    EXPECT_EQ(describeSeriesMap(*map), describeSeriesMap(onThisThread));
    // The 300 series of the playlist and the split-off part of 'Serie 3' make 301. The part has
    // its own key, made from the series name and its group.
    EXPECT_EQ(map->size(), 301);
    const SeriesGroup *part = map->find(QStringLiteral("serie 3 · hbo"));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->totalEpisodes(), 2);
}

TEST_F(IndexProviderTest, ASeriesMapBuiltForADroppedIndexIsThrownAway)
{
    wait(provider->loadFromString(seriesPlaylist(6000)));
    wait(provider->loadSection(kSeries));
    ASSERT_TRUE(provider->index().seriesMap->isEmpty()); // starts the build
    provider->resetForPlaylistSwitch();
    // Connected after the reset, so the reset's own notification is not counted and any that
    // arrives comes from the dropped build.
    int notifications = 0;
    QObject::connect(provider.get(), &LazyPlaylistIndex::changed, [&] { ++notifications; });
    // Waits for the build still running for the dropped index, then finds nothing.
    EXPECT_TRUE(wait(provider->ensureSeriesMapReady())->isEmpty());
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(provider->index().seriesMap->isEmpty());
}

// --- Library bootstrap --------------------------------------------------------------------

namespace {

// The title serves as id and as the end of the picture address, so a test can tell items apart and
// predict their logo. The attributes are set even when they are empty, so the pointer is not null.
ContentItemPtr movieItem(const QString &title, std::optional<QString> year = std::nullopt,
                         ContentAttributes attributes = {})
{
    auto item = std::make_shared<MovieItem>();
    item->id = title;
    item->title = title;
    item->year = std::move(year);
    item->img = QStringLiteral("http://img/") + title;
    item->attrs = std::make_shared<const ContentAttributes>(std::move(attributes));
    return item;
}

ContentAttributes attributes(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    ContentAttributes map;
    for (const auto &[key, value] : pairs)
        map.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    return map;
}

ContentLibrary sampleLibrary()
{
    // Holds seven films, two channel places, one series and one game. Each item stands for a case
    // of the conversion, so the numbers and positions checked below depend on what is added here
    // and in which order.
    ContentLibrary library;
    // Group titles in the opposite of their sorted order.
    library.mo.append(ContentGroup{QStringLiteral("g1"), QStringLiteral("Zeta"), {},
                                   {movieItem(QStringLiteral("Uno"), QStringLiteral("2001")),
                                    movieItem(QStringLiteral("Dos (1999)"), QStringLiteral("n/a")),
                                    movieItem(QStringLiteral("Tres"), std::nullopt,
                                              attributes({{"stream-url", "  "}, {"url", " http://srv/3 "},
                                                          {"tvg_id", "t3"}}))}});
    // The last film has two addresses and two ids under different keys, which shows which key is
    // preferred.
    library.mo.append(ContentGroup{QStringLiteral("g2"), QStringLiteral("Alfa"), {},
                                   {movieItem(QStringLiteral("A")), movieItem(QStringLiteral("B")),
                                    movieItem(QStringLiteral("C")),
                                    movieItem(QStringLiteral("D"), std::nullopt,
                                              attributes({{"stream-url", " http://srv/d "}, {"url", "http://x"},
                                                          {"tvg-id", "d1"}, {"tvg_id", "d2"}}))}});
    auto channel = std::make_shared<ChannelItem>();
    channel->id = QStringLiteral("c");
    channel->title = QStringLiteral("Canal");
    library.ch.append(ContentGroup{QStringLiteral("n"), QStringLiteral("Noticias"), {}, {channel}});
    // The same channel once more, in a group without a title. It still counts as an entry, but the
    // manifest has no group name to list for it.
    library.ch.append(ContentGroup{QStringLiteral("e"), QString(), {}, {channel}});
    auto serie = std::make_shared<SeriesItem>();
    serie->id = QStringLiteral("s");
    serie->title = QStringLiteral("Casa");
    library.se.append(ContentGroup{QStringLiteral("s"), QStringLiteral("Series"), {}, {serie}});
    auto game = std::make_shared<GameItem>();
    game->id = QStringLiteral("g");
    game->title = QStringLiteral("Juego");
    library.ga.append(ContentGroup{QStringLiteral("j"), QStringLiteral("Juegos"), {}, {game}});
    return library;
}

} // namespace

TEST(ContentLibraryIndexBootstrapTest, LibraryGroupsBecomeEntriesAndASortedManifest)
{
    const ContentLibrary library = sampleLibrary();
    const M3UEntryList films = ContentLibraryIndexBootstrap::entriesFromGroups(library.mo, ContentSection::movies);
    ASSERT_EQ(films.size(), 7);
    // Positions run on across groups: the first group takes 0 to 2, so 'A', the first film of the
    // second group, stands at 3.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(films[i].index, i);
    EXPECT_EQ(films[0].year, 2001);
    EXPECT_EQ(films[1].year, 1999) << "a year text that is no number falls back to the title";
    EXPECT_FALSE(films[2].year.has_value());
    // The 'stream-url' of this film is blank, so 'url' is used instead, with the spaces around it
    // cut off.
    EXPECT_EQ(films[2].url, QStringLiteral("http://srv/3"));
    EXPECT_EQ(films[2].id, QStringLiteral("t3"));
    // Here both addresses are filled in and 'stream-url' wins over 'url'; in the same way the id
    // comes from 'tvg-id' and not from 'tvg_id'.
    EXPECT_EQ(films[6].url, QStringLiteral("http://srv/d"));
    EXPECT_EQ(films[6].id, QStringLiteral("d1"));
    EXPECT_EQ(films[0].group, QStringLiteral("Zeta"));
    EXPECT_EQ(films[0].logo, QStringLiteral("http://img/Uno"));
    EXPECT_FALSE(films[0].seriesTitle.has_value());
    EXPECT_TRUE(films[0].subtitle.isEmpty());

    const M3UEntryList series = ContentLibraryIndexBootstrap::entriesFromGroups(library.se, ContentSection::series);
    ASSERT_EQ(series.size(), 1);
    EXPECT_EQ(series[0].seriesTitle, QStringLiteral("Casa"));
    EXPECT_EQ(series[0].index, 0) << "positions restart in every section";
    EXPECT_FALSE(series[0].season || series[0].episode || series[0].year);

    const QString hash(40, u'e');
    const PlaylistManifest manifest = ContentLibraryIndexBootstrap::manifestFromLibrary(library, hash);
    EXPECT_EQ(manifest.hash, hash);
    // Every section has a count, even one of zero, so code that reads the manifest can tell an
    // empty section from an unknown one.
    EXPECT_EQ(manifest.counts.keys(), (std::vector<ContentSection>(kAllContentSections.begin(), kAllContentSections.end())));
    EXPECT_EQ(manifest.counts.value(ContentSection::movies), 7);
    EXPECT_EQ(manifest.counts.value(ContentSection::live), 2);
    EXPECT_EQ(manifest.counts.value(ContentSection::channels247), 0);
    // Seven films, two channels and one series make ten.
    EXPECT_EQ(manifest.total, 10) << "games are not indexed";
    // The library lists 'Zeta' first; the manifest sorts the titles.
    EXPECT_EQ(manifest.groups.value(ContentSection::movies), (QStringList{QStringLiteral("Alfa"), QStringLiteral("Zeta")}));
    EXPECT_EQ(manifest.groups.value(ContentSection::live), QStringList{QStringLiteral("Noticias")});
}

TEST_F(IndexProviderTest, ALibraryMakesTheIndexReadyAndAPreviewIsThrownAwayLater)
{
    const QString hash(40, u'e');
    EXPECT_FALSE(wait(provider->bootstrapFromContentLibrary(sampleLibrary(), QString())));
    EXPECT_FALSE(wait(provider->bootstrapFromContentLibrary(sampleLibrary(), QStringLiteral("not-a-hash"))));
    // Both refused calls must leave the index untouched, so that a later call with a proper hash
    // can still fill it.
    EXPECT_EQ(provider->state().status, IndexLoadStatus::idle);

    EXPECT_TRUE(wait(provider->bootstrapFromContentLibrary(sampleLibrary(), hash, /*persistManifest=*/false)));
    EXPECT_EQ(provider->state().status, IndexLoadStatus::ready);
    EXPECT_EQ(provider->state().loadedCount, 10);
    EXPECT_EQ(provider->currentHash(), hash);
    EXPECT_EQ(registry.hashes(), QStringList{hash});
    EXPECT_TRUE(provider->isPreviewIndex());
    // The sections come straight from the library, so they are ready without a section load. Radio
    // is ready too although this library has no stations, while the 24/7 channels are not.
    for (ContentSection section : {ContentSection::live, ContentSection::movies, kSeries, ContentSection::radio})
        EXPECT_TRUE(provider->isSectionReady(section)) << contentSectionName(section).toStdString();
    EXPECT_FALSE(provider->isSectionReady(ContentSection::channels247));
    EXPECT_EQ(provider->sections().value(kMovies).size(), 7);
    EXPECT_EQ(perfContaining(QStringLiteral("LazyIndex bootstrap")),
              QStringList{QStringLiteral("LazyIndex bootstrap library entries=10 persist=false")});
    settle();
    EXPECT_TRUE(cacheFiles().isEmpty()) << "a preview writes nothing";

    // A ready index answers at once, whatever library it is given.
    EXPECT_TRUE(wait(provider->bootstrapFromContentLibrary(ContentLibrary{}, QString(40, u'f'))));
    // The second library and its hash were ignored, so the call's true answer means that an index
    // is ready, not that this library was taken.
    EXPECT_EQ(provider->currentHash(), hash);

    provider->discardPreviewIndex();
    EXPECT_EQ(provider->state().status, IndexLoadStatus::idle);
    EXPECT_FALSE(provider->isPreviewIndex());
    EXPECT_FALSE(provider->manifest().has_value());
    LogCapture::clear();
    provider->discardPreviewIndex();
    EXPECT_TRUE(LogCapture::perfTexts().isEmpty()) << "a second discard does nothing";

    // Without the last argument the manifest is stored, so this index is no preview and discarding
    // previews does not concern it.
    EXPECT_TRUE(wait(provider->bootstrapFromContentLibrary(sampleLibrary(), hash)));
    EXPECT_FALSE(provider->isPreviewIndex());
    settle();
    // The manifest is the one file written: a library has no playlist body, and its sections are
    // not stored either.
    EXPECT_EQ(cacheFiles(), QStringList{QStringLiteral("tesk_manifest_v2_") + hash + QStringLiteral(".json")});
    EXPECT_EQ(PlaylistManifest::fromJson(*wait(LazySectionCache::loadManifest(hash))), *provider->manifest());
}

// After its own scan of a body the index knows where each section's entries stand:
// a section read from the stored body file reads only those lines (the 7,000 comment
// lines are made unreadable there), and one without entries reads none.
TEST_F(IndexProviderTest, AfterItsScanASectionReadsOnlyItsOwnLinesOfTheStoredBody)
{
    // The comment lines stand between the sample and one more channel, so the films lie before
    // them and the channels on both sides.
    QString body = samplePlaylist();
    for (int line = 0; line < 7000; ++line)
        body += QStringLiteral("# comment\n");
    body += m3uEntry(QStringLiteral("Noticias"), QStringLiteral("Canal Tres"), QStringLiteral("http://srv/u/p/3"));
    wait(provider->loadFromString(body));
    ASSERT_EQ(provider->state().status, IndexLoadStatus::ready);
    settle();
    ASSERT_FALSE(provider->rawBody().has_value()) << "sections are read from the stored body file";
    const QString bodyFile = LazySectionCache::rawBodyPath(*provider->currentHash());
    QFile stored(bodyFile);
    ASSERT_TRUE(stored.open(QIODevice::ReadWrite));
    const QByteArray bytes = stored.readAll();
    QByteArray spoilt = bytes;
    // Each line keeps its ten bytes: '#', eight bytes of 0xFF and the line end. Equal length keeps
    // the remembered positions valid, and 0xFF occurs nowhere in valid UTF-8, so reading such a
    // line as text fails.
    spoilt.replace("# comment\n", "#\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\n");
    ASSERT_EQ(spoilt.size(), bytes.size());
    // Reading the file left the position at its end; without going back, the spoilt bytes would be
    // appended instead of replacing the old ones.
    ASSERT_TRUE(stored.seek(0));
    ASSERT_EQ(stored.write(spoilt), spoilt.size());
    stored.close();

    // The section without entries comes first: it has to become ready without touching the file.
    // The two films stand before the spoilt lines and must load as if nothing had happened.
    for (const auto &[section, count] : {std::pair{ContentSection::channels247, 0}, std::pair{kMovies, 2}}) {
        wait(provider->loadSection(section));
        ASSERT_TRUE(provider->isSectionReady(section)) << contentSectionName(section).toStdString();
        EXPECT_EQ(provider->sections().value(section).size(), count);
    }
    // A manifest read from disk says nothing of where entries stand: the whole file
    // is read, and fails on the unreadable lines.
    settle();
    auto second = makeProvider();
    ASSERT_TRUE(drive(second->tryLoadFromDiskCache(*provider->currentHash())));
    wait(second->loadSection(ContentSection::live));
    EXPECT_TRUE(second->isSectionError(ContentSection::live));
    // Opening for writing alone empties the file, and the original bytes are then put back. The
    // channels need this, because their lines span the comments.
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    ASSERT_EQ(stored.write(bytes), bytes.size());
    stored.close();

    // The channels' run takes the comment lines between two of them.
    auto liveTexts = [](const LazyPlaylistIndex &index) {
        // Joins position, name and address of each channel into one line of text, so that two
        // providers' results can be compared in a single check.
        QStringList texts;
        for (const M3UEntry &entry : index.sections().value(ContentSection::live))
            texts << QString::number(entry.index) + u' ' + entry.name + u' ' + entry.url;
        return texts;
    };
    wait(provider->loadSection(ContentSection::live));
    const QStringList live = liveTexts(*provider);
    EXPECT_EQ(live, (QStringList{"0 Canal Uno HD http://srv/u/p/1", "6 Canal Dos http://srv/u/p/2",
                                 "7 Canal Tres http://srv/u/p/3"}));
    // From the whole file, the same entries.
    settle();
    // The first provider has just stored this section. Its file is removed, after the wait for the
    // write, so that the second provider has to go through the whole body.
    QFile::remove(LazySectionCache::sectionPath(*provider->currentHash(), ContentSection::live));
    wait(second->loadSection(ContentSection::live));
    EXPECT_EQ(liveTexts(*second), live);
    // The second provider is local to this test, so its pending writes are finished here, before
    // it is destroyed.
    settle(*second);
}

TEST_F(IndexProviderTest, WithoutAWritableCacheALargeBodyStaysInMemoryAndItsSectionsStillLoad)
{
    // The cache folder cannot be created (its parent is a file): nothing reaches the
    // disk, so the index works from the body in memory, parsed in a worker although it
    // is large (no turn of the event loop here).
    QFile blocker(root.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder below a plain file cannot be made, so every write to the cache fails without any
    // change of permissions.
    LazySectionCache::setDirectory(blocker.fileName() + QStringLiteral("/cache"));

    // The padding stands between two films, so the films' lines alone are many.
    QString big = samplePlaylist();
    big += m3uEntry(QStringLiteral("ESTRENOS 2024"), QStringLiteral("Penúltima (2024)"), QStringLiteral("http://srv/m/98"));
    const QString filler = QStringLiteral("# comment line that pads the playlist to a large size ........\n");
    // Pads the body until it passes the size limit named here, counted in characters and not in
    // bytes.
    while (big.size() <= LazyPlaylistIndex::kMaxWorkerChars)
        big += filler;
    big += m3uEntry(QStringLiteral("ESTRENOS 2024"), QStringLiteral("Última (2024)"), QStringLiteral("http://srv/m/99"));
    const QString hash = sha1Of(big);

    wait(provider->loadFromString(big));
    ASSERT_EQ(provider->state().status, IndexLoadStatus::ready);
    settle();
    ASSERT_TRUE(provider->rawBody().has_value()) << "a body that could not be written stays in memory";
    // Taken right before the section load, so the difference covers that load and not the indexing
    // of the body.
    const quint64 yieldsBefore = yieldCount();
    wait(provider->loadSection(kMovies));
    EXPECT_EQ(yieldCount() - yieldsBefore, 0u);
    ASSERT_TRUE(provider->isSectionReady(kMovies));
    const M3UEntryList movies = provider->sections().value(kMovies);
    // Two films from the sample, one before the padding and one after it. Finding the last one
    // shows that the body was read to its end.
    ASSERT_EQ(movies.size(), 4);
    EXPECT_EQ(movies[2].name, QStringLiteral("Penúltima (2024)"));
    EXPECT_EQ(movies.last().name, QStringLiteral("Última (2024)"));
    settle();

    // The body handed in is still whole once the index lets go of its copies.
    provider->resetForPlaylistSwitch();
    provider.reset();
    // Copies of a QString share one buffer, so the index may hold the same characters as this
    // variable. Taking the hash again after the index is gone shows that they were neither changed
    // nor released.
    EXPECT_EQ(sha1Of(big), hash);
}
