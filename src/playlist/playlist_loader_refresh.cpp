// PlaylistLoaderProvider after the first activation: refresh, background refresh,
// change probes and their baseline, the update check, switching and reconciling.
#include "playlist/playlist_loader_provider.h"

#include "playlist/parser/section_parser.h"
#include "content/network/http_fetcher.h"
#include "platform/async/clock.h"
#include "platform/memory/image_memory_cache.h"
#include "platform/preferences/preferences.h"
#include "playlist/loader/merged_list_download.h"
#include "playlist/loader/multi_list_combiner.h"
#include "playlist/tesk_playlist_index_provider.h"

namespace tesk {

namespace {

// The bounds are inclusive, so 200 and 299 pass while a 304 or a 404 fails. Callers drop a failing
// probe before they compare or store anything from it.
bool isSuccessStatus(const HttpProbeResult &probe)
{
    return probe.statusCode >= 200 && probe.statusCode <= 299;
}

// The manifest of a downloaded body: one that came as UTF-8 bytes is scanned from them,
// never decoded whole.
QCoro::Task<PlaylistManifest> manifestOf(DownloadedBody body)
{
    // Decoded text wins when it is there and is scanned by the asynchronous parser; the byte path
    // below is taken only without it.
    if (body.text) {
        QCoro::Task<PlaylistManifest> scanning = parseManifestFromM3UAsync(std::move(*body.text));
        co_return co_await std::move(scanning);
    }
    // The bytes and the hash are moved into the lambda, so the worker scans data it owns instead
    // of reaching into this coroutine's parameter.
    auto scan = [utf8 = std::move(body.utf8), hash = std::move(body.hash)] {
        // A hash already computed for the body is handed to the parser; an empty one selects the
        // overload that takes the bytes alone.
        return hash.isEmpty() ? parseManifestFromUtf8(utf8) : parseManifestFromUtf8(utf8, hash, nullptr);
    };
    QCoro::Task<PlaylistManifest> scanning = runInWorker(std::move(scan));
    co_return co_await std::move(scanning);
}

// While a refresh loads, decoded images are held to a small budget; the limits in
// force before are restored when the load ends, however it ends.
class RefreshImageBudget {
public:
    // The old limits are read in the initialiser list, before the body lowers them. Moving those
    // reads into the body after the setters would save the small budget as if it were the normal
    // one.
    RefreshImageBudget()
        : m_count(ImageMemoryCache::instance().maximumSize()), m_bytes(ImageMemoryCache::instance().maximumSizeBytes())
    {
        ImageMemoryCache::instance().setMaximumSize(PlaylistLoaderProvider::kRefreshImageCount);
        ImageMemoryCache::instance().setMaximumSizeBytes(PlaylistLoaderProvider::kRefreshImageBytes);
    }
    ~RefreshImageBudget()
    {
        ImageMemoryCache::instance().setMaximumSize(m_count);
        ImageMemoryCache::instance().setMaximumSizeBytes(m_bytes);
    }
    // A copy would restore the limits a second time, possibly while another load still relies on
    // the small budget.
    RefreshImageBudget(const RefreshImageBudget &) = delete;
    RefreshImageBudget &operator=(const RefreshImageBudget &) = delete;

private:
    int m_count;
    qint64 m_bytes;
};

} // namespace

QCoro::Task<std::optional<QString>> PlaylistLoaderProvider::currentActiveSourceId()
{
    co_return co_await m_loader->getActiveSourceId();
}

// Takes one of three routes: combined playlists go to loadCombinedPlaylists, an M3U whose remote
// is unchanged settles without a reload, and everything else runs through doLoad.
QCoro::Task<> PlaylistLoaderProvider::refreshPlaylist()
{
    // A refresh asked for during a load is only flagged. Returning before nextLoad keeps the
    // running load current.
    if (m_state == PlaylistLoadState::loading) {
        m_refreshQueued = true;
        co_return;
    }
    // The token marks this call as the newest load. When isCurrent fails after an await, a later
    // load has taken over or the loader has ended, and this one must leave the state alone.
    const Token token = nextLoad();
    const auto combined = co_await playlistsToCombine();
    if (!isCurrent(token))
        co_return;
    if (combined) {
        co_await loadCombinedPlaylists(*combined, true, token);
        co_return;
    }
    m_isRefreshing = true;
    // Read before the state turns to loading further down, because doLoad still needs to know
    // whether content was on screen when the refresh began.
    const bool hadRealContent = m_state == PlaylistLoadState::success;
    if (hadRealContent) {
        // Set only as the last step of the shortcut. An exception on the way leaves it false, so
        // the refresh falls through to the full reload instead of failing.
        bool settled = false;
        try {
            const auto playlist = co_await m_loader->getActivePlaylist();
            if (!isCurrent(token))
                co_return;
            if (playlist && playlist->type == PlaylistType::m3u && !playlist->source.trimmed().isEmpty()) {
                const bool unchanged = co_await m_loader->isRemotePlaylistUnchanged(playlist->id, playlist->source);
                if (!isCurrent(token))
                    co_return;
                if (unchanged) {
                    // Stores a new baseline and clears the change flag, so later change probes
                    // compare with the server's present answer.
                    co_await syncProbeBaselineFromHead();
                    if (!isCurrent(token))
                        co_return;
                    detach(ensureIndexFromActiveSource(token), "playlist loader: index feed");
                    scheduleGuide(*playlist, kGuideAfterUnchangedMs);
                    setState(PlaylistLoadState::success);
                    notify();
                    settled = true;
                }
            }
        } catch (...) {
        }
        if (settled)
            co_return;
    }
    prepareForReload();
    // A local of the coroutine, so it spans the awaited doLoad below. It is created after the
    // unchanged shortcut, which therefore never touches the cache limits.
    RefreshImageBudget imageBudget;
    setState(PlaylistLoadState::loading);
    notify();
    const auto id = co_await m_loader->getActiveSourceId();
    if (!isCurrent(token))
        co_return;
    if (id)
        m_noSourceConfigured = false;
    co_await doLoad(id, hadRealContent, token);
}

// Asks the remote about a cached playlist without entering the loading state. Content is replaced
// only when a library arrives whose hash is missing or differs from the cached one; failures are
// swallowed and leave the shown list in place.
QCoro::Task<> PlaylistLoaderProvider::backgroundRefresh(QString id, Token token)
{
    // One background refresh runs at a time; a second request is dropped, not queued.
    if (m_backgroundRefreshRunning)
        co_return;
    m_backgroundRefreshRunning = true;
    try {
        const auto meta = co_await m_cache.getMeta(id);
        // Without cached metadata there is nothing to compare with, so the remote is asked only
        // when metadata exists and says a check is due.
        if (isCurrent(token) && meta && meta->shouldCheckRemote()) {
            const ContentSourceLoadResult result = co_await m_loader->loadDefaultSource();
            // A missing hash becomes an empty string, which the comparison below refuses to treat
            // as a match, so such a result counts as changed.
            const QString hash = result.contentHash.value_or(QString());
            if (!isCurrent(token)) {
                // superseded meanwhile: nothing of this result is used
            } else if (result.message == ContentSourceLoadResult::remoteUnchangedMarker()) {
                // The content stays as it is; only the cache's record of the remote check is
                // renewed, with the probe that came back.
                co_await m_cache.refreshAfterRemoteCheck(id, result.probe);
                if (isCurrent(token))
                    detach(ensureIndexFromActiveSource(token), "playlist loader: index feed");
            } else if (result.state != ContentSourceLoadState::success || !result.library) {
                // an M3U result never carries a library; a failure changes nothing
            } else if (!hash.isEmpty() && hash == meta->hash) {
                co_await m_cache.refreshAfterRemoteCheck(id, result.probe);
            } else {
                m_groupCount = result.library->ch.size();
                // The new library is activated before it is written to the cache, so it does not
                // wait for the write. The token is checked again after the write, since a switch
                // may have happened in between.
                activateTwoTier(*result.library);
                co_await m_cache.put(id, *result.library, hash, result.probe);
                if (isCurrent(token)) {
                    setState(PlaylistLoadState::success);
                    notify();
                    const auto playlist = co_await m_loader->getActivePlaylist();
                    if (playlist && isCurrent(token)) {
                        // New content gets its guide with no delay, unlike the unchanged case in
                        // refreshPlaylist, which waits kGuideAfterUnchangedMs.
                        scheduleGuide(*playlist, 0, result.discoveredEpgUrl, result.headerSample);
                        detach(refreshPlaylistExpiry(*playlist, result.headerSample, result.sourceUrl),
                               "playlist loader: expiry refresh");
                    }
                }
            }
        }
    } catch (...) {
    }
    // The disposed mark is read through the token's shared generations, because the loader itself
    // may be gone after an await. Writing the member without this check could touch a destroyed
    // object.
    if (!token.generations->disposed)
        m_backgroundRefreshRunning = false;
}

// --- Change probes -------------------------------------------------------------------

void PlaylistLoaderProvider::startChangeProbes()
{
    // The timer pointer doubles as the "already started" mark, so repeated calls do not add
    // further probes.
    if (m_probeTimer)
        return;
    auto probe = [this] {
        if (!m_disposed)
            detach(probePlaylistForChangesInBackground(), "playlist loader: change probe");
    };
    // The first probe has its own one-shot delay; the repeating timer created below would
    // otherwise make it wait a whole interval.
    ClockTimer::singleShot(kFirstProbeMs, this, probe);
    m_probeTimer = Clock::instance().createTimer(this);
    m_probeTimer->setSingleShot(false);
    connect(m_probeTimer, &ClockTimer::timeout, this, probe);
    m_probeTimer->start(kProbeIntervalMs);
}

// Compares the strongest validator both sides have: ETag, then length, then modification date. The
// first usable pair decides alone: with ETags "a" and "b" the result is false even if both lengths
// are 5000. No common validator gives no answer, which callers must keep apart from "changed".
std::optional<bool> PlaylistLoaderProvider::probeUnchanged(const HttpProbeResult &fresh, const HttpProbeResult &stored)
{
    auto present = [](const std::optional<QString> &text) { return text && !text->isEmpty(); };
    if (present(fresh.etag) && present(stored.etag))
        return *fresh.etag == *stored.etag;
    // A length of 0 counts as absent, so 0 against 0 does not pass for unchanged but moves on to
    // the date.
    if (fresh.contentLength && stored.contentLength && *fresh.contentLength > 0 && *stored.contentLength > 0)
        return *fresh.contentLength == *stored.contentLength;
    if (present(fresh.lastModified) && present(stored.lastModified))
        return *fresh.lastModified == *stored.lastModified;
    return std::nullopt;
}

// Sets or clears the change flag for a single active M3U. Any step that yields no usable answer
// returns early and leaves the flag as it was.
QCoro::Task<> PlaylistLoaderProvider::probePlaylistForChangesInBackground()
{
    try {
        const bool combining = co_await MultiListCombiner::isEnabled();
        // Combined playlists have no single address to probe, and during a load the baseline may
        // be about to change.
        if (m_state == PlaylistLoadState::loading || combining || m_disposed)
            co_return;
        const auto playlist = co_await m_loader->getActivePlaylist();
        if (!playlist || playlist->type != PlaylistType::m3u || m_disposed)
            co_return;
        const auto address = PlaylistLoaderProvider::m3uUrlFor(*playlist);
        if (!address)
            co_return;
        const auto fresh = co_await HttpFetcher::probe(*address);
        if (!fresh || !isSuccessStatus(*fresh) || m_disposed)
            co_return;
        // The baseline from the preferences takes precedence; the probe kept in the cache metadata
        // serves only when no readable baseline exists.
        std::optional<HttpProbeResult> stored;
        if (const auto baseline = readRefreshBaseline(playlist->id))
            stored = baseline->probe;
        if (!stored) {
            const auto meta = co_await m_cache.getMeta(playlist->id);
            if (meta)
                stored = meta->remoteProbe;
        }
        if (!stored || m_disposed)
            co_return;
        const auto unchanged = probeUnchanged(*fresh, *stored);
        // An undecided comparison keeps the earlier verdict, so a server that stops sending
        // validators does not clear a change already found.
        if (unchanged)
            setChangeDetected(!*unchanged);
    } catch (...) {
    }
}

void PlaylistLoaderProvider::setChangeDetected(bool value)
{
    // Listeners are told only when the flag flips; a repeated probe with the same outcome stays
    // silent.
    if (value == m_playlistChanged)
        return;
    m_playlistChanged = value;
    notify();
}

std::optional<PlaylistLoaderProvider::Baseline> PlaylistLoaderProvider::readRefreshBaseline(const QString &playlistId)
{
    const auto text = Preferences::instance().getString(PlaylistCache::baselineKeyPrefix() + playlistId);
    if (!text)
        return std::nullopt;
    // With exceptions switched off, malformed text yields a discarded value, which the next check
    // turns into "no baseline".
    const Json object = Json::parse(text->toStdString(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    const auto probe = HttpProbeResult::fromJson(object);
    if (!probe)
        return std::nullopt;
    Baseline baseline{std::nullopt, *probe};
    // The time is optional: a baseline without it still serves for comparison, and the update
    // check then falls back to the metadata's update time. Both integer and floating-point numbers
    // are accepted as milliseconds.
    if (const auto at = object.find("at"); at != object.end() && at->is_number())
        baseline.at = QDateTime::fromMSecsSinceEpoch(at->is_number_integer() ? at->get<qint64>()
                                                                             : qint64(at->get<double>()))
                              .toLocalTime();
    return baseline;
}

void PlaylistLoaderProvider::storeRefreshBaseline(const QString &playlistId, const HttpProbeResult &probe)
{
    Json object = probe.toJson();
    // The time goes into the same object as the probe's own fields, and readRefreshBaseline looks
    // for it under this key.
    object["at"] = Clock::instance().nowMs();
    Preferences::instance().setString(PlaylistCache::baselineKeyPrefix() + playlistId,
                                      QString::fromStdString(object.dump()));
}

// Makes the server's current answer the new reference for the active playlist. A failed or
// unsuccessful probe keeps the old baseline and the old flag.
QCoro::Task<> PlaylistLoaderProvider::syncProbeBaselineFromHead()
{
    try {
        const auto playlist = co_await m_loader->getActivePlaylist();
        if (!playlist)
            co_return;
        const auto address = PlaylistLoaderProvider::m3uUrlFor(*playlist);
        if (!address)
            co_return;
        const auto probe = co_await HttpFetcher::probe(*address);
        if (!probe || !isSuccessStatus(*probe) || m_disposed)
            co_return;
        storeRefreshBaseline(playlist->id, *probe);
        setChangeDetected(false);
    } catch (...) {
    }
}

// --- Update check ---------------------------------------------------------------------

QCoro::Task<std::optional<PlaylistSectionDeltas>> PlaylistLoaderProvider::sectionDeltasFromBody(DownloadedBody body)
{
    try {
        QCoro::Task<PlaylistManifest> scanning = manifestOf(std::move(body));
        const PlaylistManifest scanned = co_await std::move(scanning);
        // The current manifest is fetched after the scan, so the reference is not held across a
        // suspension during which the index could change.
        const auto &current = index().manifest();
        PlaylistSectionDeltas deltas;
        for (const ContentSection section : kAllContentSections) {
            // Without a manifest each section starts from 0, so all scanned entries count as
            // added. The result is a net figure: 120 before and 150 after gives 30 added, while
            // ten entries swapped for ten others give nothing.
            const qint64 before = current ? current->counts.value(section, 0) : 0;
            const qint64 after = scanned.counts.value(section, 0);
            if (after > before)
                deltas.added.insert(section, after - before);
            else if (after < before)
                deltas.removed.insert(section, before - after);
        }
        co_return deltas;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Goes from cheap to costly: a probe first, and the whole body only when the probe cannot show
// that the list is unchanged. The index is not altered; the one thing written is a baseline, when
// the downloaded body proves equal.
QCoro::Task<PlaylistUpdateCheck> PlaylistLoaderProvider::checkActivePlaylistForUpdates()
{
    try {
        const bool combining = co_await MultiListCombiner::isEnabled();
        if (combining)
            co_return PlaylistUpdateCheck{PlaylistUpdateStatus::unknown};
        const auto playlist = co_await m_loader->getActivePlaylist();
        if (!playlist)
            co_return PlaylistUpdateCheck{PlaylistUpdateStatus::notApplicable};
        const auto meta = co_await m_cache.getMeta(playlist->id);
        const auto metaUpdated = meta ? std::optional<QDateTime>(meta->updatedAt) : std::nullopt;
        const auto address = PlaylistLoaderProvider::m3uUrlFor(*playlist);
        if (!address)
            co_return PlaylistUpdateCheck{PlaylistUpdateStatus::unknown, metaUpdated};
        const auto fresh = co_await HttpFetcher::probe(*address);
        if (!fresh || !isSuccessStatus(*fresh))
            co_return PlaylistUpdateCheck{PlaylistUpdateStatus::unknown, metaUpdated};

        const auto baseline = readRefreshBaseline(playlist->id);
        std::optional<HttpProbeResult> stored = baseline ? std::optional(baseline->probe)
                                                         : (meta ? meta->remoteProbe : std::nullopt);
        // The baseline's time is preferred, since it records a later check than the cached content
        // may show; metadata fills in when it is absent.
        std::optional<QDateTime> lastUpdated = baseline && baseline->at ? baseline->at : metaUpdated;
        std::optional<qint64> previousBytes = stored && stored->contentLength ? stored->contentLength
                                                                             : (meta ? meta->fileBytes : std::nullopt);
        // Only a definite true ends the check here. Both "changed" and "undecided" go on to the
        // body comparison.
        if (stored && probeUnchanged(*fresh, *stored) == std::optional<bool>(true))
            co_return PlaylistUpdateCheck{PlaylistUpdateStatus::upToDate, lastUpdated, previousBytes,
                                          fresh->contentLength};

        if (meta && !meta->hash.isEmpty()) {
            QCoro::Task<std::optional<MergedListDownload>> downloading = downloadMergedList(*address);
            std::optional<MergedListDownload> download = co_await std::move(downloading);
            if (download && !download->downloadIsEmpty) {
                // Equal hashes overrule the probe: a server may send a new ETag or date for the
                // same bytes.
                if (download->body.hash == meta->hash) {
                    // Storing the fresh probe spares the next check this download, provided the
                    // validators stay the same.
                    storeRefreshBaseline(playlist->id, *fresh);
                    co_return PlaylistUpdateCheck{PlaylistUpdateStatus::upToDate, lastUpdated};
                }
                QCoro::Task<std::optional<PlaylistSectionDeltas>> comparing =
                        sectionDeltasFromBody(std::move(download->body));
                const auto deltas = co_await std::move(comparing);
                // The size reported with the download is preferred, with the probe's length as the
                // fallback.
                const auto remoteBytes = download->probe.contentLength ? download->probe.contentLength
                                                                       : fresh->contentLength;
                co_return PlaylistUpdateCheck{PlaylistUpdateStatus::updateAvailable, lastUpdated, previousBytes,
                                              remoteBytes, deltas};
            }
        }
        // Reached when no hash is cached or the download failed or was empty. The update is then
        // reported from the probe alone, without section figures.
        co_return PlaylistUpdateCheck{PlaylistUpdateStatus::updateAvailable, lastUpdated, previousBytes,
                                      fresh->contentLength};
    } catch (...) {
        co_return PlaylistUpdateCheck{PlaylistUpdateStatus::unknown};
    }
}

// --- Switching -------------------------------------------------------------------------

QCoro::Task<> PlaylistLoaderProvider::switchActivePlaylist()
{
    // The load that runs is for the old playlist: it is superseded and leaves the state alone.
    const std::shared_ptr<const LoadGenerations> generations = m_generations;
    // Called for its effect alone: it makes tokens of earlier loads stale before anything below is
    // reset.
    nextLoad();
    if (m_services.leaveGuide && !m_disposed)
        m_services.leaveGuide();
    prepareForReload();
    index().resetForPlaylistSwitch();
    // The superseded load will no longer set a final state, so a leftover loading would make
    // refreshPlaylist queue its requests instead of running them.
    if (m_state == PlaylistLoadState::loading)
        setState(PlaylistLoadState::idle);
    co_await loadActivePlaylist();
    // Read through the shared generations: the loader may be gone by now. The ladder's
    // own load is current until a later switch or the loader's end.
    if (generations->disposed)
        co_return;
    // Built from the current generation rather than by nextLoad, which would supersede the load
    // that has just run.
    const Token token{generations->loads.current(), generations};
    const auto playlist = co_await m_loader->getActivePlaylist();
    if (playlist && isCurrent(token))
        scheduleGuide(*playlist, 0);
}

// Chooses between combining and a single playlist after the set of enabled ones changed. With
// combining on, the lists are always loaded anew; with it off, a switch happens only if the active
// id differs from the one passed in.
QCoro::Task<> PlaylistLoaderProvider::reconcileAfterEnabledChange(std::optional<QString> previousActiveId)
{
    const bool combining = co_await MultiListCombiner::isEnabled();
    if (combining) {
        const auto combined = co_await playlistsToCombine();
        // Combining is on but yields no set to combine, so the active playlist is loaded on its
        // own.
        if (!combined) {
            co_await switchActivePlaylist();
            co_return;
        }
        const Token token = nextLoad();
        prepareForReload();
        if (m_state == PlaylistLoadState::loading)
            setState(PlaylistLoadState::idle);
        co_await loadCombinedPlaylists(*combined, true, token);
        co_return;
    }
    const auto current = co_await m_loader->getActiveSourceId();
    // Two empty optionals compare equal, so having no active playlist before and after causes no
    // switch.
    if (current != previousActiveId)
        co_await switchActivePlaylist();
}

QCoro::Task<> PlaylistLoaderProvider::followBlockedPlaylists()
{
    std::optional<QString> served;
    // An empty id is passed on as "none". As a filled optional holding an empty string it would
    // differ from an absent active id and force a needless switch.
    if (!m_servedPlaylistId.isEmpty())
        served = m_servedPlaylistId;
    co_await reconcileAfterEnabledChange(served);
}

} // namespace tesk
