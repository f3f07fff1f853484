/*
 * Finds the guide address of a playlist, loads the guide and keeps the shared cache and status in
 * step with the outcome. loadForPlaylist parks a request while another load runs, or hands it to
 * runLoad, which records what is running; load then awaits the adapter and publishes. When load
 * ends, by result or by failure, it clears m_busy and starts the parked request. m_shownPlaylistId
 * remembers whose guide is on show, so a load without a guide empties the cache only if that guide
 * belongs to another playlist. The state has no lock and relies on staying on one thread.
 */
#include "content/epg/epg_load_coordinator.h"

#include "content/utils/string_utils.h"

#include "content/account/playlist_account_store.h"
#include "content/epg/epg_cache.h"
#include "content/epg/epg_status_service.h"
#include "content/playlists/local_playlist_repository.h"
#include "content/playlists/playlist_blocks.h"
#include "content/sources/m3u_epg_url_extractor.h"
#include "content/sources/xtream_url_builder.h"
#include "platform/debug/perf_log.h"
#include "platform/async/async.h"
#include "content/security/credential_masker.h"

namespace tesk {

namespace {

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

ContentSourceProfile profileFor(const PlaylistSource &source, const QString &url)
{
    ContentSourceProfile profile;
    profile.id = source.id;
    profile.name = source.name;
    switch (source.type) {
    case PlaylistType::xtream:
        profile.type = ContentSourceType::xtream;
        break;
    case PlaylistType::xmltv:
        profile.type = ContentSourceType::xmltv;
        break;
    default:
        profile.type = ContentSourceType::m3u;
        break;
    }
    // The switch also maps other types to m3u by default; their address is not passed off as an
    // M3U one.
    if (source.type == PlaylistType::m3u)
        profile.m3uUrl = source.source;
    profile.epgUrl = url;
    profile.enabled = source.enabled;
    profile.isDefault = source.isDefault;
    profile.isProtected = source.isProtected;
    profile.createdAt = source.createdAt;
    profile.updatedAt = source.updatedAt;
    return profile;
}

} // namespace

EpgLoadCoordinator &EpgLoadCoordinator::instance()
{
    static EpgLoadCoordinator coordinator;
    return coordinator;
}

EpgLoadCoordinator::EpgLoadCoordinator() : EpgLoadCoordinator(Services{.isActivePlaylist = storedActivePlaylistCheck()}) {}

EpgLoadCoordinator::IsActivePlaylist EpgLoadCoordinator::storedActivePlaylistCheck()
{
    // Reads the stored list anew at each check, so a switch made during the download is seen. The
    // id is taken by value because it must survive the suspension; with no active playlist the
    // answer is false.
    return [](QString playlistId) -> QCoro::Task<bool> {
        const PlaylistSourceList stored = co_await LocalPlaylistRepository().load();
        const std::optional<PlaylistSource> active = PlaylistBlocks::pickActive(stored);
        co_return active && active->id == playlistId;
    };
}

// m_adapter is built from m_services, so m_services must stay declared before it: members are
// initialised in declaration order.
EpgLoadCoordinator::EpgLoadCoordinator(Services services)
    : m_services(std::move(services)), m_adapter(adapterServices(m_services))
{
}

XmltvEpgAdapter::Services EpgLoadCoordinator::adapterServices(const Services &services)
{
    XmltvEpgAdapter::Services adapter = services.adapter;
    // A keepResult given by the caller wins over the active-playlist check.
    if (services.isActivePlaylist && !adapter.keepResult)
        adapter.keepResult = services.isActivePlaylist;
    return adapter;
}

void EpgLoadCoordinator::forgetOtherGuide(const QString &playlistId)
{
    // A failed refresh of the playlist on show keeps its older guide; a failure for B while A is
    // on show empties it.
    if (m_shownPlaylistId.isEmpty() || m_shownPlaylistId == playlistId)
        return;
    m_shownPlaylistId.clear();
    EpgCache::instance().update(EpgLibrary());
}

void EpgLoadCoordinator::forgetGuideOf(const QString &playlistId)
{
    // The reverse of forgetOtherGuide: acts just when the guide on show is this playlist's.
    if (m_shownPlaylistId.isEmpty() || m_shownPlaylistId != playlistId)
        return;
    m_shownPlaylistId.clear();
    EpgCache::instance().update(EpgLibrary());
}

void EpgLoadCoordinator::leaveShownGuide()
{
    m_shownPlaylistId.clear();
    EpgCache &guide = EpgCache::instance();
    // Asks the cache itself, not m_shownPlaylistId, and spares an update when it is already empty.
    if (!guide.library().programs().isEmpty() || !guide.library().channels().isEmpty())
        guide.update(EpgLibrary());
}

EpgLoadResult EpgLoadCoordinator::alreadyLoadingResult()
{
    return EpgLoadResult{EpgLoadState::empty, std::nullopt, QStringLiteral("EPG load already in progress")};
}

PlaylistAccountStore &EpgLoadCoordinator::accounts() const
{
    return m_services.accounts ? *m_services.accounts : PlaylistAccountStore::instance();
}

// Addresses that were given outright come before those read from content or derived from the
// source. A blank one falls through to the next step, and nothing here checks that an address
// answers.
std::optional<QString> EpgLoadCoordinator::resolveEpgUrl(const PlaylistSource &source,
                                                         const std::optional<QString> &m3uContent) const
{
    if (auto own = nonEmpty(StringUtils::trimmedOrEmpty(source.epgUrl)))
        return own;
    if (const auto registered = accounts().epgFor(source.id)) {
        if (auto url = nonEmpty(registered->url.trimmed()))
            return url;
    }
    if (source.type == PlaylistType::xmltv) {
        if (auto own = nonEmpty(source.source.trimmed()))
            return own;
    }
    if (m3uContent) {
        if (auto fromHeader = M3uEpgUrlExtractor::fromContent(*m3uContent); fromHeader && !fromHeader->isEmpty())
            return fromHeader;
    }
    if (source.type == PlaylistType::xtream) {
        const QString server = source.source.trimmed();
        const QString user = StringUtils::trimmedOrEmpty(source.xtreamUsername);
        const QString password = StringUtils::trimmedOrEmpty(source.xtreamPassword);
        if (!server.isEmpty() && !user.isEmpty() && !password.isEmpty())
            return XtreamUrlBuilder::buildXmltvUrl(server, user, password);
    }
    if (source.type == PlaylistType::m3u && !source.source.trimmed().isEmpty()) {
        if (auto panel = XtreamUrlBuilder::tryXmltvFromM3uPlaylistUrl(source.source))
            return panel;
        if (auto panel = XtreamUrlBuilder::tryXmltvFromXtreamStreamUrl(source.source))
            return panel;
        const QStringList siblings = M3uEpgUrlExtractor::siblingCandidatesFromPlaylistUrl(source.source);
        // Just the first candidate is used; the others are not tried.
        if (!siblings.isEmpty() && !siblings.first().isEmpty())
            return siblings.first();
    }
    return std::nullopt;
}

void EpgLoadCoordinator::scheduleLoad(PlaylistSource source, std::optional<QString> m3uContent)
{
    // The coroutine gets what it needs as parameters, not captures: the lambda object is gone when
    // scheduleLoad returns, while the coroutine may still be suspended.
    auto load = [](EpgLoadCoordinator *self, PlaylistSource playlist, std::optional<QString> content) -> QCoro::Task<> {
        try {
            co_await self->loadForPlaylist(std::move(playlist), std::move(content));
        } catch (...) {
        }
    };
    detach(load(this, std::move(source), std::move(m3uContent)), "guide load");
}

QCoro::Task<EpgLoadResult> EpgLoadCoordinator::loadForPlaylist(PlaylistSource source,
                                                                std::optional<QString> m3uContent)
{
    // Resolved before the busy check, which needs the address to tell whether the request matches
    // the running load.
    const std::optional<QString> url = resolveEpgUrl(source, m3uContent);
    // While A loads, a request for B is parked, one for C replaces it, and a new one for A drops
    // the parked one.
    if (m_busy) {
        const bool sameAsRunning = source.id == m_runningId && url.value_or(QString()) == m_runningUrl;
        if (sameAsRunning)
            m_pending.reset(); // the latest wish is the load already running
        else
            m_pending = Request{std::move(source), std::move(m3uContent), url.value_or(QString())};
        co_return alreadyLoadingResult();
    }
    if (!url) {
        PerfLog::_emit(QStringLiteral("EPG notConfigured — sin URL para \"") + source.name + QLatin1Char('"'));
        EpgStatusService::instance().update(EpgStatus::notConfigured);
        forgetOtherGuide(source.id);
        co_return XmltvEpgAdapter::noUrlResult();
    }
    co_return co_await runLoad(std::move(source), *url);
}

QCoro::Task<> EpgLoadCoordinator::untilLoadOfEnds(QString url)
{
    if (!m_busy || !m_running || m_runningUrl != url.trimmed())
        co_return;
    // An own reference keeps this flight alive during the wait, as a parked request that starts
    // next replaces m_running.
    const std::shared_ptr<SingleFlight<EpgLoadResult>> running = m_running;
    co_await running->wait();
}

QCoro::Task<EpgLoadResult> EpgLoadCoordinator::runLoad(PlaylistSource source, QString url)
{
    // Set before the first suspension, so a request that arrives during the load finds it busy and
    // can compare itself with what is running.
    m_busy = true;
    m_runningId = source.id;
    m_runningUrl = url;
    auto running = std::make_shared<SingleFlight<EpgLoadResult>>();
    m_running = running;
    // A plain function, not a coroutine: load copies its parameters into its own frame, so the
    // captures need not outlive the call.
    auto loading = [this, source = std::move(source), url = std::move(url)]() { return load(source, url); };
    co_return co_await running->run(std::move(loading));
}

QCoro::Task<EpgLoadResult> EpgLoadCoordinator::load(PlaylistSource source, QString url)
{
    PerfLog::_emit(QStringLiteral("EPG load START url=") + CredentialMasker::maskUrl(url));
    EpgStatusService::instance().update(EpgStatus::loading);
    EpgLoadResult result;
    try {
        result = co_await m_adapter.loadEpg(profileFor(source, url));
    } catch (...) {
        // Our own words only: a failure's text can carry the address.
        PerfLog::_emit(QStringLiteral("EPG unreachable: the guide load failed unexpectedly"));
        EpgStatusService::instance().update(EpgStatus::unreachable);
        // The same clean-up as on the normal way out; without it m_busy would stay true and later
        // requests would be refused for good.
        forgetOtherGuide(source.id);
        m_busy = false;
        runPending();
        throw;
    }
    // A dropped result is told apart by its message and changes neither the status nor the
    // playlist recorded as shown.
    if (result.message == XmltvEpgAdapter::droppedResult().message) {
        PerfLog::_emit(QStringLiteral("EPG dropped: the playlist is no longer active"));
    } else {
        publishStatus(result, url);
        if (result.state == EpgLoadState::success)
            m_shownPlaylistId = source.id;
        else
            forgetOtherGuide(source.id);
    }
    // Must come before runPending: the scheduled coroutine starts at once and, finding m_busy
    // still true, would park the request again with no load left to start it.
    m_busy = false;
    runPending();
    co_return result;
}

void EpgLoadCoordinator::runPending()
{
    if (!m_pending)
        return;
    // Taken out before it is scheduled, since a load that ends without suspending comes back here
    // and would find the same request. Its address is not passed on but resolved again, so a
    // change made meanwhile counts.
    Request next = std::move(*m_pending);
    m_pending.reset();
    scheduleLoad(std::move(next.source), std::move(next.m3uContent));
}

void EpgLoadCoordinator::publishStatus(const EpgLoadResult &result, const QString &url)
{
    // Counts the channels that have a programme list, not the entries of channels().
    const int channels = result.library ? int(result.library->programs().size()) : 0;
    const int programmes = result.library ? int(result.library->programCount()) : 0;
    PerfLog::_emit(QStringLiteral("EPG result state=") + epgLoadStateName(result.state) + QStringLiteral(" channels=")
                    + QString::number(channels) + QStringLiteral(" programmes=") + QString::number(programmes)
                    + QStringLiteral(" url=") + CredentialMasker::maskUrl(url));
    EpgStatusService &status = EpgStatusService::instance();
    // Errors are reported first, whatever the counts. Otherwise the programmes decide, not the
    // state: a success with 0 programmes is published as noProgrammes.
    if (result.state == EpgLoadState::error || result.state == EpgLoadState::networkError)
        status.update(EpgStatus::unreachable, result.message);
    else if (programmes > 0)
        status.update(EpgStatus::ready, std::nullopt, channels, programmes);
    else
        status.update(EpgStatus::noProgrammes);
}

} // namespace tesk
