#include "metadata/tmdb_enrichment_service.h"
#include "platform/async/async_counters.h"
#include "metadata_test_env.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>

using namespace tesk;
using namespace tesk::testing;

namespace {

// With no id, the service builds the content id from the title, so film("Busy Film") is looked up
// as busy_film_0. The year goes into the entry's own field and not into the name, which is why a
// film of 2010 still gets an id ending in _0.
M3UEntry film(QString name, QString id = {}, std::optional<int> year = std::nullopt)
{
    M3UEntry e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.section = ContentSection::movies;
    e.year = year;
    return e;
}

// Sets a TMDB token and empty default answers before a test body runs. A test therefore sets up
// just the replies it cares about, and a title nobody set up ends as not found instead of as a
// failed request.
class EnrichmentTest : public MetadataTestEnv {
protected:
    EnrichmentTest()
    {
        TmdbClient::setUserToken(QStringLiteral("read-token-for-tests"));
        LogCapture::registerSecret(QStringLiteral("read-token-for-tests"));
        // Anything not set up below knows nothing.
        tmdb.setFallback([](const RecordedRequest &) { return Reply::json(R"({"results":[]})"); });
        // OMDb reports a miss inside a normal JSON answer, so the fallback has to carry this field
        // for the title to count as unknown.
        omdb.setFallback([](const RecordedRequest &) { return Reply::json(R"({"Response":"False"})"); });
    }

    // Builds the path with the cache's own safeName, so a file written by a test is the one the
    // service opens for that content id.
    QString recordPath(const QString &contentId) const
    {
        return diskCache().folder() + QLatin1Char('/') + MetadataFileCache::safeName(contentId) + QStringLiteral(".json");
    }
    // Writes a record file as if it had been fetched ageMs ago. With storedId the record inside
    // names another title than the file does, which is how the tests imitate two ids sharing one
    // file.
    void storeRecord(const QString &contentId, qint64 ageMs, const QString &storedId = {})
    {
        VisualMetadata record;
        record.contentId = storedId.isEmpty() ? contentId : storedId;
        record.title = QStringLiteral("Stored");
        // The age is taken from the manual clock, so it stays exact however long the test runs.
        // Local time is used because the record's JSON holds a date and time without a zone.
        record.fetchedAt = clock->now().addMSecs(-ageMs).toLocalTime();
        QDir().mkpath(diskCache().folder());
        QFile file(recordPath(contentId));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(record.toJsonString());
    }
    // Asks for one title at once and waits until it is settled or its fetch ended.
    void askNow(TmdbEnrichmentService &service, const M3UEntry &entry)
    {
        service.enqueueFetch(entry, true, true);
        // Both counts must be zero, since a title leaves the queue before its fetch ends. The
        // condition also holds when the ask was refused and nothing was queued, so callers check
        // the outcome themselves.
        ASSERT_TRUE(runUntil([&] { return service.inFlightCount() == 0 && service.queuedCount() == 0; }));
    }
};

} // namespace

// An id such as tmdb-550 already names the film, so no search is sent: the single TMDB request is
// the one for /3/movie/550. The rest follows the record and the poster to disk and then reads the
// record back through a second service.
TEST_F(EnrichmentTest, IdFromTheEntryAsksForDetailsOnlyAndKeepsTheRecord)
{
    tmdb.on("GET", QStringLiteral("/3/movie/550"), Reply::json(metadataFixture("tmdb_movie_550.json")));
    images.on("GET", QStringLiteral("/t/p/w500/*"), Reply::withBody("poster-bytes", "image/jpeg"));
    TmdbEnrichmentService service(diskCache());
    // The running program's prewarmer: the poster lands in the views' poster store.
    service.setPosterPrewarmer(&TmdbEnrichmentService::prewarmIntoPosterStore);
    const QString posterAddress = images.baseUrl() + QStringLiteral("/t/p/w500/pB8BM7pdSp6B6Ih7QZ4DrQ3PmJK.jpg");
    // The poster store names a file by the hex SHA-256 of the full address, so the address must
    // match the requested one to the last character, host included.
    const QString posterFile = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                               QStringLiteral("/images/tesk_posters_v1/") +
                               QCryptographicHash::hash(posterAddress.toUtf8(), QCryptographicHash::Sha256).toHex() +
                               QStringLiteral(".img");
    QSignalSpy changed(&service, &TmdbEnrichmentService::changed);

    service.enqueueFetch(film(QStringLiteral("Fight Club"), QStringLiteral("tmdb-550")), true, true);
    ASSERT_TRUE(runUntil([&] { return service.metadataFor(QStringLiteral("tmdb_550")).has_value(); }));
    ASSERT_TRUE(images.waitForRequests(1));
    // The record appears in memory before the files are known to be written, so the test waits for
    // both files separately before it reads them.
    ASSERT_TRUE(runUntil([&] { return QFile::exists(posterFile) && QFile::exists(recordPath("tmdb_550")); }));

    ASSERT_TRUE(tmdb.waitForRequests(1));
    EXPECT_EQ(tmdb.requestCount(), 1);
    EXPECT_EQ(tmdb.requests().first().path, QStringLiteral("/3/movie/550"));
    EXPECT_EQ(images.requests().first().path, QStringLiteral("/t/p/w500/pB8BM7pdSp6B6Ih7QZ4DrQ3PmJK.jpg"));
    EXPECT_EQ(tesk::testing::waitFor(ImageDiskStore::posters().read(posterAddress)), QByteArray("poster-bytes"));
    EXPECT_EQ(changed.count(), 1);
    const VisualMetadata record = *service.metadataFor(QStringLiteral("tmdb_550"));
    EXPECT_EQ(record.title, QStringLiteral("El club de la lucha"));
    QFile file(recordPath("tmdb_550"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), record.toJsonString());
    // Masking with the two read bits and expecting nothing left means that group and others cannot
    // read the record file.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    // A restart: a new service over the same folder answers from disk, asking nobody.
    TmdbEnrichmentService restarted(diskCache());
    // Forgets the first service's request, so that the count of 0 below speaks for the restarted
    // service alone.
    tmdb.clearRequests();
    restarted.enqueueFetch(film(QStringLiteral("Fight Club"), QStringLiteral("tmdb-550")), true, true);
    ASSERT_TRUE(runUntil([&] { return restarted.metadataFor(QStringLiteral("tmdb_550")).has_value(); }));
    EXPECT_EQ(tmdb.requestCount(), 0);
    EXPECT_EQ(restarted.metadataFor(QStringLiteral("tmdb_550")), record);
}

// Neither search result resembles "Inception", yet the first one, id 11, is taken and its details
// are fetched. The record is kept under the id of the entry that was asked for, inception_0, and
// not under that of the result.
TEST_F(EnrichmentTest, SearchUsesTheYearFieldAndKeepsUnrelatedResults)
{
    tmdb.on("GET", QStringLiteral("/3/search/movie"),
            Reply::json(R"({"results":[{"id":11,"title":"Something Else"},{"id":12,"title":"Other"}]})"));
    tmdb.on("GET", QStringLiteral("/3/movie/11"), Reply::json(R"({"id":11,"title":"Something Else"})"));
    TmdbEnrichmentService service(diskCache());
    askNow(service, film(QStringLiteral("Inception"), QString(), 2010));

    ASSERT_TRUE(service.metadataFor(QStringLiteral("inception_0")));
    ASSERT_TRUE(tmdb.waitForRequests(2));
    // Gives a possible second search time to arrive before the searches are counted.
    settle();
    const QList<RecordedRequest> searches = tmdb.requestsTo(QStringLiteral("/3/search/movie"));
    ASSERT_EQ(searches.size(), 1); // no search without the year
    EXPECT_EQ(searches.first().queryValue(u"year"), QStringLiteral("2010"));
    EXPECT_EQ(searches.first().queryValue(u"query"), QStringLiteral("Inception"));
    EXPECT_EQ(tmdb.requestsTo(QStringLiteral("/3/movie/11")).size(), 1);
}

// When every source answers that it does not know the title, the service remembers this and
// refuses further asks, even after its queue is cleared.
TEST_F(EnrichmentTest, NothingFoundAnywhereMarksTheTitleForTheRun)
{
    OmdbClient::setUserApiKey(QStringLiteral("k1234567"));
    LogCapture::registerSecret(QStringLiteral("k1234567"));
    TmdbEnrichmentService service(diskCache());
    const M3UEntry entry = film(QStringLiteral("Unknown Film"), QString(), 1999);
    askNow(service, entry);

    // TMDB with and without the year, then OMDb: with the year, without, and the search.
    ASSERT_TRUE(tmdb.waitForRequests(2));
    ASSERT_TRUE(omdb.waitForRequests(3));
    EXPECT_EQ(tmdb.requestCount(), 2);
    ASSERT_EQ(omdb.requestCount(), 3);
    EXPECT_EQ(omdb.requests()[0].queryValue(u"y"), QStringLiteral("1999"));
    EXPECT_FALSE(omdb.requests()[1].hasQueryItem(u"y"));
    EXPECT_EQ(omdb.requests()[2].target, omdb.requests()[0].target);
    // Not pending and without metadata together mean "looked for and not found". A title that
    // merely failed or was not asked for stays pending.
    EXPECT_FALSE(service.isPending(QStringLiteral("unknown_film_0")));
    EXPECT_FALSE(service.metadataFor(QStringLiteral("unknown_film_0")));

    // Clearing the queue must not clear the mark. Neither the single nor the list call may send
    // anything, so the total stays at 2 TMDB requests plus 3 OMDb requests.
    service.clearQueue();
    service.enqueueFetch(entry, true, true);
    service.enqueueFetches({entry}, true, 1);
    settle();
    EXPECT_EQ(tmdb.requestCount() + omdb.requestCount(), 5);
}

// A 503 says nothing about the title, so it stays pending and may be asked again once its waiting
// time is over: 5 seconds after the first failure, 10 after the second.
TEST_F(EnrichmentTest, PassingFailuresLeaveNoMarkAndWaitAGrowingTimeBeforeTheNextAsk)
{
    TmdbEnrichmentService service(diskCache());
    const M3UEntry entry = film(QStringLiteral("Busy Film"));
    tmdb.on("GET", QStringLiteral("/3/search/movie"), Reply::statusOnly(503));
    askNow(service, entry);
    ASSERT_TRUE(tmdb.waitForRequests(1));
    EXPECT_TRUE(service.isPending(QStringLiteral("busy_film_0")));

    // The focus comes back at once: nothing is asked (nothing is even queued).
    service.enqueueFetch(entry, true, true);
    EXPECT_EQ(service.queuedCount() + service.inFlightCount(), 0);
    // Five seconds later it is asked again; a second failure waits ten.
    clock->advance(5'000);
    askNow(service, entry);
    ASSERT_TRUE(tmdb.waitForRequests(2));
    // Only 5 of the 10 seconds have passed here, so the ask is refused. The further 5 seconds
    // below complete the wait.
    clock->advance(5'000);
    service.enqueueFetch(entry, true, true);
    EXPECT_EQ(service.queuedCount() + service.inFlightCount(), 0);
    EXPECT_EQ(tmdb.requestCount(), 2);
    clock->advance(5'000);

    tmdb.on("GET", QStringLiteral("/3/search/movie"), Reply::json(R"({"results":[{"id":5,"title":"Busy Film"}]})"));
    // The runtime is a text where the mapper expects a number, so mapping fails although the
    // request itself succeeded.
    tmdb.on("GET", QStringLiteral("/3/movie/5"), Reply::json(R"({"id":5,"title":"Busy Film","runtime":"long"})"));
    askNow(service, entry);
    // A details answer that cannot be mapped is a real answer: not found.
    EXPECT_FALSE(service.isPending(QStringLiteral("busy_film_0")));
    EXPECT_FALSE(service.metadataFor(QStringLiteral("busy_film_0")));
}

// Records on disk are served in both states, without a token and with the network switched off,
// while titles that are not on disk send no request.
TEST_F(EnrichmentTest, NoKeyOrSwitchOffSendsNothingWhileDiskServes)
{
    storeRecord(QStringLiteral("stored_film_0"), 0);
    TmdbClient::setUserToken(std::nullopt);
    TmdbEnrichmentService service(diskCache());
    QSignalSpy changed(&service, &TmdbEnrichmentService::changed);
    service.enqueueFetch(film(QStringLiteral("Other Film")), true, true);
    tesk::testing::waitFor(service.warmFromDiskEntries({film(QStringLiteral("Stored Film")), film(QStringLiteral("Missing"))}, 2));
    EXPECT_TRUE(service.metadataFor(QStringLiteral("stored_film_0")));
    // Of the two entries one has a file and the other has none. A single signal shows that the
    // miss is not announced.
    EXPECT_EQ(changed.count(), 1);

    TmdbClient::setUserToken(QStringLiteral("read-token-for-tests"));
    // A new service has nothing in memory, so the title it returns below can only come from the
    // file.
    TmdbEnrichmentService switchedOff(diskCache());
    switchedOff.setNetworkEnabled(false);
    askNow(switchedOff, film(QStringLiteral("Stored Film")));
    askNow(switchedOff, film(QStringLiteral("Other Film")));
    EXPECT_TRUE(switchedOff.metadataFor(QStringLiteral("stored_film_0")));
    // Nobody was asked, so the title must not be marked as not found. It stays open for a time
    // when the network is on again.
    EXPECT_TRUE(switchedOff.isPending(QStringLiteral("other_film_0")));
    EXPECT_EQ(tmdb.requestCount() + omdb.requestCount(), 0);
}

// Age counts in whole days: 30 days and 23 hours is still 30 and is served, while 31 full days is
// too old. Records that cannot be read or belong to another title are passed over in the same way
// as old ones.
TEST_F(EnrichmentTest, RecordFilesAgeOutAfterThirtyWholeDays)
{
    const qint64 day = 86'400'000;
    storeRecord(QStringLiteral("fresh_film_0"), 30 * day + 23 * 3'600'000);
    storeRecord(QStringLiteral("old_film_0"), 31 * day);
    storeRecord(QStringLiteral("broken_film_0"), 0);
    QFile broken(recordPath(QStringLiteral("broken_film_0")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Valid JSON, but without fetchedAt, which a record must have to be accepted.
    broken.write(R"({"contentId":"broken_film_0"})");
    broken.close();
    storeRecord(QStringLiteral("borrowed_film_0"), 0, QStringLiteral("someone_else_0"));

    TmdbEnrichmentService service(diskCache());
    askNow(service, film(QStringLiteral("Fresh Film")));
    EXPECT_EQ(service.metadataFor(QStringLiteral("fresh_film_0"))->title, QStringLiteral("Stored"));
    EXPECT_EQ(tmdb.requestCount(), 0);

    for (const char *name : {"Old Film", "Broken Film", "Borrowed Film"}) {
        // Resets the count for each name, so that every one of the three has to cause a request of
        // its own.
        tmdb.clearRequests();
        askNow(service, film(QString::fromUtf8(name)));
        EXPECT_TRUE(tmdb.waitForRequests(1)) << name;
    }
    // The search found nothing, so no new record took the old one's place. The missing file shows
    // that the expired one was removed.
    EXPECT_FALSE(QFile::exists(recordPath(QStringLiteral("old_film_0"))));
}

// File names are cut to 100 characters, so two titles that differ only after 120 equal letters
// land on the same file. The contentId inside the record decides whose it is.
TEST_F(EnrichmentTest, LongIdsShareAFileButNotARecord)
{
    const QString longName = QString(120, QLatin1Char('a'));
    const QString first = longName + QStringLiteral(" one");
    const QString second = longName + QStringLiteral(" two");
    ASSERT_EQ(MetadataFileCache::safeName(TmdbEnrichmentService::contentIdFor(film(first))),
              MetadataFileCache::safeName(TmdbEnrichmentService::contentIdFor(film(second))));
    EXPECT_EQ(MetadataFileCache::safeName(TmdbEnrichmentService::contentIdFor(film(first))).size(), 100);
    storeRecord(TmdbEnrichmentService::contentIdFor(film(first)), 0);

    TmdbEnrichmentService service(diskCache());
    askNow(service, film(second));
    ASSERT_TRUE(tmdb.waitForRequests(1)); // the file holds another title's record
    askNow(service, film(first));
    settle();
    // The count stays at 1 because the first title is answered from disk. This also shows that the
    // failed ask for the second title left the shared file in place.
    EXPECT_EQ(tmdb.requestCount(), 1);
}

// With the last argument false a request waits 600 ms, and a newer one replaces it and starts the
// wait anew. The second title comes at 300 ms, so nothing is sent at 899 and one search goes out
// at 900.
TEST_F(EnrichmentTest, DebounceKeepsOnlyTheLatestTitle)
{
    TmdbEnrichmentService service(diskCache());
    service.enqueueFetch(film(QStringLiteral("First Title")), true, false);
    clock->advance(300);
    service.enqueueFetch(film(QStringLiteral("Second Title")), true, false);
    clock->advance(599);
    settle();
    EXPECT_EQ(tmdb.requestCount(), 0);
    clock->advance(1);
    ASSERT_TRUE(tmdb.waitForRequests(1));
    settle();
    ASSERT_EQ(tmdb.requestCount(), 1);
    EXPECT_EQ(tmdb.requests().first().queryValue(u"query"), QStringLiteral("Second Title"));

    // An immediate request cancels the debounced one.
    service.enqueueFetch(film(QStringLiteral("Third Title")), true, false);
    service.enqueueFetch(film(QStringLiteral("Fourth Title")), true, true);
    ASSERT_TRUE(runUntil([&] { return !service.isPending(QStringLiteral("fourth_title_0")); }));
    ASSERT_TRUE(tmdb.waitForRequests(2));
    // Longer than the 600 ms wait, so a third title that had survived the cancelling would be sent
    // now and counted.
    clock->advance(1000);
    settle();
    EXPECT_TRUE(tmdb.requestsTo(QStringLiteral("/3/search/movie")).size() == 2);
    EXPECT_TRUE(service.isPending(QStringLiteral("third_title_0")));
}

// A list of 100 titles is worked off 8 at a time, with 10 ms of clock time between the end of one
// batch and the start of the next. That makes 12 full batches and a last one of 4.
TEST_F(EnrichmentTest, BatchesOfEightWithAPauseBetween)
{
    // Atomic because the reply handler can run for several requests at the same time.
    std::atomic<int> inProgress{0};
    std::atomic<int> most{0};
    tmdb.on("GET", QStringLiteral("/3/search/movie"), [&](const RecordedRequest &) {
        const int now = ++inProgress;
        int seen = most.load();
        // Raises the highest count without a lock. A failed exchange reloads seen, so the loop
        // ends either when this value is stored or when another request has stored one at least as
        // high.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a slow host: requests sent meanwhile overlap
        --inProgress;
        return Reply::json(R"({"results":[]})");
    });
    TmdbEnrichmentService service(diskCache());
    QList<M3UEntry> entries;
    // Names without digits: the title cleaner takes numbers for years and tags.
    for (int i = 0; i < 100; ++i)
        entries.append(film(QStringLiteral("Film ") + QChar(u'a' + i / 10) + QChar(u'a' + i % 10) + QStringLiteral("x")));
    service.enqueueFetches(entries, true, 100);

    for (int batch = 1; batch <= 3; ++batch) {
        ASSERT_TRUE(tmdb.waitForRequests(8 * batch));
        // With 0 the wait does not move the clock, so the pause after the batch is still untouched
        // when the 9 ms and the last 1 ms are added by hand.
        ASSERT_TRUE(runUntil([&] { return service.inFlightCount() == 0; }, 0));
        settle();
        tmdb.waitForRequests(8 * batch + 1, std::chrono::milliseconds(50)); // a late arrival would show
        EXPECT_EQ(tmdb.requestCount(), 8 * batch);
        clock->advance(9);
        settle();
        EXPECT_EQ(tmdb.requestCount(), 8 * batch) << "a batch started within 10 ms of the last one's end";
        clock->advance(1);
    }
    const QString last = TmdbEnrichmentService::contentIdFor(entries.last());
    ASSERT_TRUE(runUntil([&] { return !service.isPending(last); }));
    ASSERT_TRUE(tmdb.waitForRequests(100));
    EXPECT_EQ(tmdb.requestCount(), 100);
    EXPECT_LE(most.load(), 8);
    // At least two requests must have overlapped, otherwise the limit of 8 would also hold for a
    // service that sends them one by one.
    EXPECT_GE(most.load(), 2);
}

// The service goes (the program ends) during the pause after a batch: the loop ends
// with it instead of staying parked on the clock.
TEST_F(EnrichmentTest, ThePauseAfterABatchEndsWithTheService)
{
    auto service = std::make_unique<TmdbEnrichmentService>(diskCache());
    // A baseline rather than 0, because tasks may already be running that have nothing to do with
    // this batch.
    const int before = detachedTasksRunning();
    service->enqueueFetches({film(QStringLiteral("Film aax"))}, true, 1);
    ASSERT_TRUE(runUntil([&] { return service->inFlightCount() == 0 && service->queuedCount() == 0; }, 0));
    settle();
    // Proves that the loop really is waiting for the clock, due in exactly 10 ms. Without this the
    // test could pass by destroying a service that was already idle.
    ASSERT_EQ(clock->nextDueMs(), std::optional<qint64>(clock->monotonicMs() + 10)) << "the pause after the batch";
    ASSERT_GT(detachedTasksRunning(), before);

    service.reset();
    EXPECT_TRUE(runUntil([&] { return detachedTasksRunning() == before; }, 0)) << "no virtual time passes";
}

// Each immediate request is put at the front of the queue, so the newest runs first. The queue of
// nine gives a batch of Later Title h down to a and leaves Early Title for the end: 1 + 8 + 1 = 10
// requests.
TEST_F(EnrichmentTest, ImmediatesDuringABatchRunNextInReverseOrder)
{
    // The delay keeps the first fetch running while the nine others are queued, so that none of
    // them can start early.
    tmdb.on("GET", QStringLiteral("/3/search/movie"), Reply::json(R"({"results":[]})").delayed(std::chrono::milliseconds(50)));
    TmdbEnrichmentService service(diskCache());
    service.enqueueFetch(film(QStringLiteral("Running Title")), true, true);
    ASSERT_TRUE(tmdb.waitForRequests(1));
    // Nine arrive while the first runs: each goes to the front, so the next batch of 8 is
    // the last eight and the first of them waits for the batch after.
    QStringList names{QStringLiteral("Early Title")};
    for (int i = 0; i < 8; ++i)
        names.append(QStringLiteral("Later Title ") + QChar(u'a' + i));
    for (const QString &name : names)
        service.enqueueFetch(film(name), true, true);
    EXPECT_EQ(service.queuedCount(), 9);
    ASSERT_TRUE(runUntil([&] { return !service.isPending(QStringLiteral("early_title_0")); }));
    ASSERT_TRUE(tmdb.waitForRequests(10));
    EXPECT_EQ(tmdb.requests().last().queryValue(u"query"), QStringLiteral("Early Title"));
}
