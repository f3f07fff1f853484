// Whether a lookup is still open for a content id, and the signal that ends it: with a
// record, without one, with the switch off, on a passing failure, and when a request
// leaves the queue or the debounce unanswered.
#include "metadata/tmdb_enrichment_service.h"
#include "metadata_test_env.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;

namespace {

// A movie entry with nothing but a name. The tests rely on the content id made from it: "Alpha"
// becomes "alpha_0".
M3UEntry title(QString name)
{
    M3UEntry e;
    e.name = std::move(name);
    e.section = ContentSection::movies;
    return e;
}

// Lists the ids in the order they were signalled and keeps repeats, so comparing with a one-item
// list also proves that a lookup ended only once.
QStringList endedIds(const QSignalSpy &spy)
{
    QStringList ids;
    for (const QList<QVariant> &call : spy)
        ids << call.first().toString();
    return ids;
}

// By default each search finds nothing, which lets a lookup finish without a record.
class LookupTest : public MetadataTestEnv {
protected:
    LookupTest()
    {
        tmdb.setFallback([](const RecordedRequest &) { return Reply::json(R"({"results":[]})"); });
    }
};

// Pending and open are separate states: without a key the entry stays pending, but no lookup is
// open that a view could wait for.
TEST_F(LookupTest, WithoutAKeyNothingIsAskedAndNoLookupIsOpen)
{
    TmdbEnrichmentService service(diskCache());
    service.enqueueFetch(title(QStringLiteral("Alpha")), true, true);
    EXPECT_FALSE(service.isLookupOpen(QStringLiteral("alpha_0")));
    EXPECT_TRUE(service.isPending(QStringLiteral("alpha_0"))) << "pending keeps its meaning";
    settle();
    EXPECT_EQ(tmdb.requestCount(), 0);
}

TEST_F(LookupTest, ALookupEndsOnceWithOrWithoutARecordAndIsOpenOnlyMeanwhile)
{
    TmdbClient::setUserToken(QStringLiteral("token-for-tests"));
    // The title picks the outcome: a match whose details are then asked for by id 5, a busy host,
    // or an empty result.
    tmdb.on("GET", QStringLiteral("/3/search/movie"), [](const RecordedRequest &request) {
        const QString query = request.queryValue(u"query");
        if (query == QLatin1String("Found"))
            return Reply::json(R"({"results":[{"id":5,"title":"Found"}]})");
        if (query == QLatin1String("Busy"))
            return Reply::statusOnly(503);
        return Reply::json(R"({"results":[]})");
    });
    tmdb.on("GET", QStringLiteral("/3/movie/5"), Reply::json(R"({"id":5,"title":"Found"})"));
    TmdbEnrichmentService service(diskCache());
    // Connected before anything is queued, so no early signal is missed.
    QSignalSpy ended(&service, &TmdbEnrichmentService::lookupEnded);

    struct Case {
        const char *name;
        const char *id;
        bool record;
        // Stays true only after the 503: a passing failure ends the lookup but leaves the entry
        // pending, while "nothing found" settles it.
        bool pendingAfter;
    };
    for (const Case &c : {Case{"Found", "found_0", true, false}, Case{"Nothing", "nothing_0", false, false},
                          Case{"Busy", "busy_0", false, true}}) {
        SCOPED_TRACE(c.name);
        ended.clear();
        service.enqueueFetch(title(QString::fromLatin1(c.name)), true, true);
        // Open as soon as enqueueFetch() returns, before the event loop has run.
        EXPECT_TRUE(service.isLookupOpen(QString::fromLatin1(c.id)));
        ASSERT_TRUE(runUntil([&] { return ended.count() > 0; }));
        // Leaves room for a second signal, which the comparison below would then show.
        settle();
        EXPECT_EQ(endedIds(ended), QStringList{QString::fromLatin1(c.id)});
        EXPECT_FALSE(service.isLookupOpen(QString::fromLatin1(c.id)));
        EXPECT_EQ(service.metadataFor(QString::fromLatin1(c.id)).has_value(), c.record);
        EXPECT_EQ(service.isPending(QString::fromLatin1(c.id)), c.pendingAfter);
    }

    // The switch off: the disk is read, nothing is sent, the lookup ends.
    ended.clear();
    // Set on the same service, which has a token, so the switch alone is what keeps requests from
    // being sent.
    service.setNetworkEnabled(false);
    tmdb.clearRequests();
    service.enqueueFetch(title(QStringLiteral("Offline")), true, true);
    // Never open for a view to wait on, yet the signal still comes once the disk has been read.
    EXPECT_FALSE(service.isLookupOpen(QStringLiteral("offline_0")));
    ASSERT_TRUE(runUntil([&] { return ended.count() > 0; }));
    EXPECT_EQ(endedIds(ended), QStringList{QStringLiteral("offline_0")});
    EXPECT_EQ(tmdb.requestCount(), 0);
}

// Dropping a request must signal its end as well, or a view waiting on that id would wait for
// ever. Both ways of dropping are covered: a newer request during the debounce, and clearQueue().
TEST_F(LookupTest, RequestsDroppedFromTheDebounceOrTheQueueEndTheirLookups)
{
    TmdbClient::setUserToken(QStringLiteral("token-for-tests"));
    TmdbEnrichmentService service(diskCache());
    QSignalSpy ended(&service, &TmdbEnrichmentService::lookupEnded);

    // Focus passing: only the latest waits for the debounce.
    service.enqueueFetch(title(QStringLiteral("First")), true, false);
    EXPECT_TRUE(service.isLookupOpen(QStringLiteral("first_0")));
    service.enqueueFetch(title(QStringLiteral("Second")), true, false);
    // The first lookup ends inside the second enqueueFetch() call; no event loop runs in between.
    EXPECT_EQ(endedIds(ended), QStringList{QStringLiteral("first_0")});
    EXPECT_FALSE(service.isLookupOpen(QStringLiteral("first_0")));
    EXPECT_TRUE(service.isLookupOpen(QStringLiteral("second_0")));

    // Queued behind a running batch, then the queue is cleared (a new list shown).
    QList<M3UEntry> many;
    for (int i = 0; i < 12; ++i)
        many << title(QStringLiteral("Queued %1").arg(i));
    service.enqueueFetches(many, true, 12);
    // Makes sure that some entries really wait; otherwise clearing the queue would prove nothing.
    ASSERT_GT(service.queuedCount(), 0);
    // The last entry is the one taken to be still queued behind the batch.
    const QString last = TmdbEnrichmentService::contentIdFor(many.last());
    EXPECT_TRUE(service.isLookupOpen(last));
    ended.clear();
    service.clearQueue();
    EXPECT_FALSE(service.isLookupOpen(last));
    EXPECT_FALSE(service.isLookupOpen(QStringLiteral("second_0")));
    EXPECT_TRUE(endedIds(ended).contains(last));
    // clearQueue() also drops the request that was still waiting for the debounce.
    EXPECT_TRUE(endedIds(ended).contains(QStringLiteral("second_0")));
    // An id that was signalled as ended must not be reported as open.
    for (const QString &id : endedIds(ended))
        EXPECT_FALSE(service.isLookupOpen(id)) << id.toStdString();
    // Clearing does not stop requests already running, so they are waited for before the service
    // goes out of scope.
    ASSERT_TRUE(runUntil([&] { return service.inFlightCount() == 0; }));
}

} // namespace
