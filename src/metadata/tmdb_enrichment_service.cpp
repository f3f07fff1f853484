/*
 * Finds metadata for playlist entries and keeps it in memory, looking on disk first, then at TMDB,
 * then at OMDb. A focused title waits in `m_pending` until the debounce timer fires, or skips the
 * wait when asked for immediately; lists go into `m_queue`, which one loop works off in batches.
 * All paths meet in `fetchEntry`, which marks the title in flight, stores the record or the kind
 * of failure, and emits the signals. A title moves from `m_queued` to `m_inFlight` and then to
 * `m_records`, `m_notFound` or `m_retryWaits`, and these sets keep it from being asked for twice.
 * Coroutines hold a QPointer to the service and test it after waiting, before they touch members
 * again.
 */
#include "metadata/tmdb_enrichment_service.h"

#include "metadata/omdb_client.h"
#include "metadata/tmdb_client.h"
#include "metadata/tmdb_mapper.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "platform/memory/release_in_worker.h"
#include "shell/ui/cached_image.h"

#include <QRegularExpression>

#include <utility>

namespace tesk {

namespace {

// The series title of a series-section entry when it has one, else the name.
QString titleSource(const M3UEntry &entry)
{
    if (entry.section == ContentSection::series && entry.seriesTitle && !entry.seriesTitle->isEmpty())
        return *entry.seriesTitle;
    return entry.name;
}

std::optional<qint64> resultId(const Json &result)
{
    const auto it = result.find("id");
    if (it == result.end())
        return std::nullopt;
    return json::asInteger(*it, false);
}

QCoro::Task<MetadataAnswer> detailsOf(bool movie, qint64 id)
{
    if (movie)
        co_return co_await TmdbClient::movieDetails(id);
    co_return co_await TmdbClient::tvDetails(id);
}

QCoro::Task<MetadataAnswer> searchFor(bool movie, QString title, std::optional<int> year)
{
    if (movie)
        co_return co_await TmdbClient::searchMovie(std::move(title), year);
    co_return co_await TmdbClient::searchTv(std::move(title), year);
}

} // namespace

void TmdbEnrichmentService::prewarmIntoPosterStore(const QString &address)
{
    // Runs detached, so the lookup that found the poster does not wait for the image.
    detach(CachedImage::prewarmPosters({address}), "metadata: poster prewarm");
}

TmdbEnrichmentService::TmdbEnrichmentService(MetadataFileCache diskCache, QObject *parent)
    : QObject(parent), m_disk(std::move(diskCache))
{
    m_debounce = Clock::instance().createTimer(this);
    m_debounce->setSingleShot(true);
    connect(m_debounce, &ClockTimer::timeout, this, [this] { debounceFired(); });
}

TmdbEnrichmentService &TmdbEnrichmentService::instance()
{
    // Created on first use and not deleted, so it stays valid for code that runs late in the
    // shutdown.
    static auto *service = new TmdbEnrichmentService();
    return *service;
}

bool TmdbEnrichmentService::anyServiceUsable() const
{
    return TmdbClient::isConfigured() || OmdbClient::isConfigured();
}

// True when asking now would be pointless: the record is there, the title is known to be missing,
// a lookup is running, or a recent failure is still waiting. Queued titles are deliberately not
// covered, because `fetchEntry` makes this same test on requests that come from the queue; callers
// that add to the queue check `m_queued` themselves.
bool TmdbEnrichmentService::isSettled(const QString &contentId) const
{
    return m_records.contains(contentId) || m_notFound.contains(contentId) || m_inFlight.contains(contentId)
           || isWaitingToRetry(contentId);
}

bool TmdbEnrichmentService::isWaitingToRetry(const QString &contentId) const
{
    const auto wait = m_retryWaits.constFind(contentId);
    // A wait that has run out stays in the map. Its failure count is what makes the next wait
    // longer.
    return wait != m_retryWaits.constEnd() && Clock::instance().monotonicMs() < wait->untilMs;
}

void TmdbEnrichmentService::noteFailure(const QString &contentId)
{
    RetryWait &wait = m_retryWaits[contentId];
    // With 0, 1 and 2 earlier failures the wait is one, two and four times `kFirstRetryWaitMs`,
    // capped at `kLongestRetryWaitMs`. The exponent stops at 16 so that a long row of failures
    // cannot shift the value out of range.
    const int doublings = std::min(wait.failures, 16);
    wait.failures += 1;
    wait.untilMs = Clock::instance().monotonicMs() + std::min(kFirstRetryWaitMs << doublings, kLongestRetryWaitMs);
}

// Asks for one title, either at once at the head of the queue or after the debounce delay. A title
// that is already settled returns before the timer is touched, so an earlier pending title still
// gets its turn.
void TmdbEnrichmentService::enqueueFetch(const M3UEntry &entry, bool isMovie, bool immediate)
{
    if (!anyServiceUsable())
        return;
    const QString contentId = contentIdFor(entry);
    if (isSettled(contentId))
        return;
    m_debounce->stop();
    if (immediate) {
        // An immediate request also replaces the pending one. If the title is already queued it
        // keeps its place there and is not added a second time.
        const std::optional<Request> dropped = std::exchange(m_pending, std::nullopt);
        if (!m_queued.contains(contentId)) {
            m_queue.push_front({entry, contentId, isMovie});
            m_queued.insert(contentId);
        }
        startDraining();
        // The displaced title gets its end signal, so whoever waits for it is released. When it is
        // the same title the lookup goes on, and an end signal would be wrong.
        if (dropped && dropped->contentId != contentId)
            endDroppedLookup(dropped->contentId);
        return;
    }
    // Only the latest survives: focus passing over titles asks for none of them.
    std::optional<Request> dropped = std::exchange(m_pending, Request{entry, contentId, isMovie});
    // The delay starts over with each new title, so the request goes out only once the focus has
    // rested for `kDebounceMs`.
    m_debounce->start(kDebounceMs);
    if (dropped && dropped->contentId != contentId)
        endDroppedLookup(dropped->contentId);
}

// Queues the first `count` entries in their order, behind what is already waiting. An id that
// occurs twice in the list is queued once, since the first occurrence puts it into `m_queued`.
void TmdbEnrichmentService::enqueueFetches(const QList<M3UEntry> &entries, bool isMovie, int count)
{
    if (!anyServiceUsable())
        return;
    for (int i = 0; i < std::min(count, int(entries.size())); ++i) {
        const QString contentId = contentIdFor(entries[i]);
        if (isSettled(contentId) || m_queued.contains(contentId))
            continue;
        m_queue.push_back({entries[i], contentId, isMovie});
        m_queued.insert(contentId);
    }
    startDraining();
}

void TmdbEnrichmentService::debounceFired()
{
    if (!m_pending)
        return;
    Request request = std::move(*m_pending);
    m_pending.reset();
    // With room among the running lookups the focused title starts right away, beside the batch
    // loop, and does not sit through the loop's pause. Otherwise it goes to the front of the queue
    // and leads the next batch.
    if (m_inFlight.size() < kBatchSize) {
        detach(fetchNowThenDrain(std::move(request)), "metadata: focused title");
        return;
    }
    if (!m_queued.contains(request.contentId)) {
        m_queued.insert(request.contentId);
        m_queue.push_front(std::move(request));
    }
    startDraining();
}

QCoro::Task<> TmdbEnrichmentService::fetchNowThenDrain(Request request)
{
    QPointer<TmdbEnrichmentService> self(this);
    co_await fetchEntry(std::move(request));
    // Picks up titles that were queued meanwhile; it does nothing when a loop is already running.
    if (self)
        startDraining();
}

void TmdbEnrichmentService::startDraining()
{
    // The flag keeps it to one loop at a time. Two loops would double the number of parallel
    // requests and ignore each other's pauses.
    if (!m_draining && !m_queue.empty())
        detach(drain(), "metadata: batch loop");
}

QCoro::Task<> TmdbEnrichmentService::drain()
{
    QPointer<TmdbEnrichmentService> self(this);
    // Set before the first wait, so a call to `startDraining` made while this loop is suspended
    // finds it already raised.
    m_draining = true;
    while (!m_queue.empty()) {
        std::vector<QCoro::Task<>> batch;
        while (!m_queue.empty() && int(batch.size()) < kBatchSize) {
            Request request = std::move(m_queue.front());
            m_queue.pop_front();
            // Leaves `m_queued` just before `fetchEntry` enters it in `m_inFlight`, with no
            // suspension in between, so `isLookupOpen` sees no gap.
            m_queued.remove(request.contentId);
            batch.push_back(fetchEntry(std::move(request))); // tasks start at once
        }
        // The tasks already run side by side; awaiting them in turn takes as long as the slowest
        // one.
        for (QCoro::Task<> &task : batch)
            co_await std::move(task);
        if (!self)
            co_return;
        // Ends with the service: a pause left parked once the program has stopped
        // would keep this loop's frame for good.
        const bool paused = co_await Clock::instance().sleepUnlessGoneMs(this, kBatchPauseMs);
        if (!paused || !self)
            co_return;
    }
    m_draining = false;
}

// Takes one title through all stages: disk, then the network switch, then the services. Each way
// out after the title is marked in flight clears that mark and emits the end signal, except when
// the service itself is gone.
QCoro::Task<> TmdbEnrichmentService::fetchEntry(Request request)
{
    // Tested again because the title may have been settled since it was queued, for example by the
    // debounce path, which starts a title without looking at the queue.
    if (isSettled(request.contentId))
        co_return;
    QPointer<TmdbEnrichmentService> self(this);
    const QString contentId = request.contentId;
    // Must come before the first wait: from here on a second request for the same title is turned
    // away by `isSettled`.
    m_inFlight.insert(contentId);

    std::optional<VisualMetadata> stored = co_await m_disk.read(contentId);
    if (!self)
        co_return;
    if (stored) {
        m_inFlight.remove(contentId);
        addRecord(*stored);
        emit changed();
        endLookup(contentId);
        co_return;
    }
    // With the network off the title is noted neither as missing nor as failed, so it can be asked
    // for again as soon as the switch is back on.
    if (!m_networkEnabled) {
        m_inFlight.remove(contentId);
        endLookup(contentId);
        co_return;
    }

    Found found;
    try {
        found = co_await fetchFromServices(std::move(request));
    } catch (const std::exception &) {
        found = {}; // an answer that cannot be mapped: the title is not found
    }
    if (!self)
        co_return;
    // Cleared before the signals below. A slot that calls `isLookupOpen` for a title that failed
    // for now would otherwise still see it as running.
    m_inFlight.remove(contentId);
    if (!found.record) {
        // A transient failure only delays the next attempt, while a definite miss goes into
        // `m_notFound` and blocks further lookups until `forgetRecords` empties that set.
        if (found.transient)
            noteFailure(contentId);
        else
            m_notFound.insert(contentId);
        endLookup(contentId);
        co_return;
    }
    // Success wipes the failure history, so a later failure begins with the shortest wait again.
    m_retryWaits.remove(contentId);
    addRecord(*found.record);
    // The record is served from memory at once. Writing the file runs on its own, and its result
    // is dropped.
    detach(discardResult(m_disk.write(*found.record)), "metadata: record file");
    if (m_prewarmPoster && found.record->posterUrl && !found.record->posterUrl->isEmpty())
        m_prewarmPoster(*found.record->posterUrl);
    emit changed();
    endLookup(contentId);
}

void TmdbEnrichmentService::endLookup(const QString &contentId)
{
    emit lookupEnded(contentId);
}

void TmdbEnrichmentService::endDroppedLookup(const QString &contentId)
{
    // A title dropped from one place may still be queued or in flight through another. That path
    // will send the end signal, so sending it here would report the end too early.
    if (!m_queued.contains(contentId) && !m_inFlight.contains(contentId))
        endLookup(contentId);
}

// Emits only the signal for the one record. Callers emit `changed` themselves, which lets a bulk
// load do so once at its end.
void TmdbEnrichmentService::addRecord(const VisualMetadata &record)
{
    m_records.insert(record.contentId, record);
    emit recordChanged(record.contentId);
}

// Tries TMDB when there is a token, then OMDb when TMDB gave no record. A mapping error in the
// TMDB step leaves this method as an exception, and OMDb is then not asked.
QCoro::Task<TmdbEnrichmentService::Found> TmdbEnrichmentService::fetchFromServices(Request request)
{
    bool transient = false;
    if (!TmdbClient::token().isEmpty()) {
        Found tmdb = co_await fetchFromTmdb(request);
        if (tmdb.record)
            co_return tmdb;
        transient = tmdb.transient;
    }
    Found omdb = co_await fetchFromOmdb(std::move(request));
    // If TMDB timed out and OMDb simply does not know the title, the miss is still transient: the
    // title is retried later and not written off as missing.
    omdb.transient = omdb.transient || transient;
    co_return omdb;
}

// Goes straight to the details when the entry's id contains a TMDB id, else searches by title and
// picks the best match. In the first case a failed details request ends the TMDB step; no title
// search follows.
QCoro::Task<TmdbEnrichmentService::Found> TmdbEnrichmentService::fetchFromTmdb(Request request)
{
    const bool movie = request.isMovie;
    auto map = [movie, contentId = request.contentId](const std::optional<Json> &details, const Json &fallback) {
        return movie ? TmdbMapper::movieToVisualMetadata(contentId, details, fallback)
                     : TmdbMapper::tvToVisualMetadata(contentId, details, fallback);
    };
    if (const std::optional<qint64> tmdbId = extractTmdbId(request.entry.id)) {
        MetadataAnswer details = co_await detailsOf(movie, *tmdbId);
        if (!details.object)
            co_return Found{std::nullopt, details.transient};
        // The details also serve as the fallback, since there is no search result here.
        co_return Found{map(details.object, *details.object), false};
    }
    const TmdbSearchQuery query =
            TmdbContentId::buildTmdbQuery(movie ? request.entry.name : titleSource(request.entry), request.entry.year);
    if (query.title.isEmpty())
        co_return Found{};

    MetadataAnswer answer = co_await searchFor(movie, query.title, query.year);
    bool transient = false;
    transient = answer.transient;
    std::optional<Json> best = bestSearchResult(answer.object, query.title, !movie);
    if ((!best || !best->is_object()) && query.year) {
        // Only when the search with the year gave no object at all.
        answer = co_await searchFor(movie, query.title, std::nullopt);
        // Adds up over both searches, so a failure of the first is not forgotten when the second
        // merely finds nothing.
        transient = transient || answer.transient;
        best = bestSearchResult(answer.object, query.title, !movie);
    }
    if (!best || !best->is_object())
        co_return Found{std::nullopt, transient};
    const std::optional<qint64> id = resultId(*best);
    if (!id)
        co_return Found{};
    MetadataAnswer details = co_await detailsOf(movie, *id);
    // A failed details request still gives the record of the search result alone.
    co_return Found{map(details.object, *best), false};
}

// Asks for the title with its year, then without it, then once more through `search`, stopping at
// the first answer with an object. A miss therefore costs up to three requests with a year and two
// without. One transient failure among them marks the whole result as transient.
QCoro::Task<TmdbEnrichmentService::Found> TmdbEnrichmentService::fetchFromOmdb(Request request)
{
    const std::optional<QString> key = OmdbClient::apiKey();
    if (!key || key->isEmpty())
        co_return Found{};
    const TmdbSearchQuery query = TmdbContentId::buildTmdbQuery(titleSource(request.entry), request.entry.year);
    if (query.title.isEmpty())
        co_return Found{};
    const OmdbContentType type = request.isMovie ? OmdbContentType::movie : OmdbContentType::series;
    MetadataAnswer answer = co_await OmdbClient::fetchByTitle(query.title, type, query.year);
    bool transient = answer.transient;
    if (!answer.object && query.year) {
        answer = co_await OmdbClient::fetchByTitle(query.title, type);
        transient = transient || answer.transient;
    }
    if (!answer.object) {
        answer = co_await OmdbClient::search(query.title, type, query.year);
        transient = transient || answer.transient;
    }
    if (!answer.object)
        co_return Found{std::nullopt, transient};
    co_return Found{OmdbMapper::toVisualMetadata(request.contentId, *answer.object), false};
}

// Loads stored records for the first `count` entries, one file after another, without using the
// network. Titles with no file are left unmarked, so a normal lookup can still fetch them. The
// list is taken by value because the coroutine can outlive the caller's copy.
QCoro::Task<> TmdbEnrichmentService::warmFromDiskEntries(QList<M3UEntry> entries, int count)
{
    QPointer<TmdbEnrichmentService> self(this);
    bool loaded = false;
    for (int i = 0; i < std::min(count, int(entries.size())); ++i) {
        const QString contentId = contentIdFor(entries[i]);
        if (m_records.contains(contentId))
            continue;
        std::optional<VisualMetadata> stored = co_await m_disk.read(contentId);
        if (!self)
            co_return;
        if (stored) {
            addRecord(*stored);
            loaded = true;
        }
    }
    // One signal for the whole run, and none when nothing new was loaded.
    if (loaded)
        emit changed();
}

std::optional<VisualMetadata> TmdbEnrichmentService::metadataFor(const QString &contentId) const
{
    const auto it = m_records.constFind(contentId);
    if (it == m_records.cend())
        return std::nullopt;
    return *it;
}

// True as long as there is no final answer, which includes titles nobody has asked for.
// `isLookupOpen` is the narrower question of whether an answer is on its way.
bool TmdbEnrichmentService::isPending(const QString &contentId) const
{
    return !m_records.contains(contentId) && !m_notFound.contains(contentId);
}

bool TmdbEnrichmentService::isLookupOpen(const QString &contentId) const
{
    if (!isPending(contentId) || !m_networkEnabled || !anyServiceUsable())
        return false;
    return m_inFlight.contains(contentId) || m_queued.contains(contentId)
           || (m_pending && m_pending->contentId == contentId);
}

void TmdbEnrichmentService::clearQueue()
{
    cancelPending();
    // The ids are taken out of `m_queued` first, because `endDroppedLookup` stays silent for a
    // title it still finds there. Both containers are empty before this loop signals, so a slot
    // that queues a title again does not lose it. Lookups in flight carry on and report their own
    // end.
    const QSet<QString> dropped = std::exchange(m_queued, {});
    m_queue.clear();
    for (const QString &contentId : dropped)
        endDroppedLookup(contentId);
}

void TmdbEnrichmentService::cancelPending()
{
    m_debounce->stop();
    const std::optional<Request> dropped = std::exchange(m_pending, std::nullopt);
    if (dropped)
        endDroppedLookup(dropped->contentId);
}

// Forgets what is held in memory, including misses and retry waits, so each of those titles can be
// asked for again at once. Files on disk stay and can answer the next lookup; a lookup already in
// flight still adds its record afterwards.
void TmdbEnrichmentService::forgetRecords()
{
    // Tens of thousands of records for a large list: freed in a worker.
    releaseInWorker(std::exchange(m_records, {}));
    releaseInWorker(std::exchange(m_notFound, {}));
    m_retryWaits.clear();
    // The change concerns all records, so the signal carries an empty id and not that of one
    // title.
    emit recordChanged(QString());
    emit changed();
}

// Reduces a title to lower-case words separated by single spaces. Characters outside the listed
// set become spaces: "spider-man: home" gives "spider man home", and "ação" gives "a o". Query and
// candidate lose the same letters, so equal titles still match. A title written wholly in another
// script ends up empty.
QString TmdbEnrichmentService::normalizeForMatch(const QString &text)
{
    static const QRegularExpression outside(QStringLiteral("[^a-z0-9áéíóúñü]+"));
    static const QRegularExpression runs(QStringLiteral("\\s{2,}"));
    QString normalized = TmdbContentId::buildTmdbQuery(text).title.toLower();
    normalized.replace(outside, QStringLiteral(" "));
    normalized.replace(runs, QStringLiteral(" "));
    return normalized.trimmed();
}

// Rates a raw candidate against a query that must already be normalized: 100 when equal, 80 when
// one contains the other, else 10 for each shared word of at least three letters. "the dark
// knight" and "dark knight rises" share two such words and score 20.
int TmdbEnrichmentService::titleMatchScore(const QString &normalizedQuery, const QString &candidate)
{
    const QString other = normalizeForMatch(candidate);
    if (other.isEmpty())
        return 0;
    if (other == normalizedQuery)
        return 100;
    if (other.contains(normalizedQuery) || normalizedQuery.contains(other))
        return 80;
    auto words = [](const QString &text) {
        QSet<QString> set;
        for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (word.size() > 2)
                set.insert(word);
        return set;
    };
    const QSet<QString> mine = words(normalizedQuery);
    const QSet<QString> theirs = words(other);
    if (mine.isEmpty() || theirs.isEmpty())
        return 0;
    return 10 * int(QSet<QString>(mine).intersect(theirs).size());
}

std::optional<Json> TmdbEnrichmentService::bestSearchResult(const std::optional<Json> &answer, const QString &title,
                                                           bool isTv)
{
    if (!answer || !answer->is_object())
        return std::nullopt;
    const auto results = answer->find("results");
    if (results == answer->end() || !results->is_array() || results->empty())
        return std::nullopt;
    const QString query = normalizeForMatch(title);
    const char *titleKey = isTv ? "name" : "title";
    const char *originalKey = isTv ? "original_name" : "original_title";
    std::optional<Json> best;
    // Starts below zero so that the first object is taken even with a score of 0. Only a strictly
    // higher score replaces it, so ties keep the order TMDB returned.
    int bestScore = -1;
    int considered = 0;
    for (const Json &candidate : *results) {
        // Looks at no more than the first eight objects; elements of another type are skipped and
        // do not count towards the eight.
        if (considered == 8)
            break;
        if (!candidate.is_object())
            continue;
        ++considered;
        // The better of the two names counts, so a playlist title matches in the requested
        // language as well as in the original one.
        const int score = std::max(titleMatchScore(query, json::optString(candidate, titleKey).value_or(QString())),
                                   titleMatchScore(query, json::optString(candidate, originalKey).value_or(QString())));
        if (score > bestScore) {
            bestScore = score;
            best = candidate;
        }
    }
    if (!best)
        return TmdbClient::bestResult(answer); // no object at all: the first element as it is
    return best;
}

} // namespace tesk
