#include "content/epg/epg_bootstrap_service.h"

#include "content/utils/string_utils.h"

#include "content/account/playlist_account_store.h"
#include "content/epg/epg_load_coordinator.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "content/epg/live_epg_service.h"
#include "content/playlists/playlist_blocks.h"

#include <utility>

namespace tesk {

EpgBootstrapService &EpgBootstrapService::instance()
{
    static EpgBootstrapService service;
    return service;
}

EpgBootstrapService::EpgBootstrapService() : EpgBootstrapService(Services{}) {}

EpgBootstrapService::EpgBootstrapService(Services services) : m_services(services) {}

EpgLoadCoordinator &EpgBootstrapService::coordinator() const
{
    return m_services.coordinator ? *m_services.coordinator : EpgLoadCoordinator::instance();
}

LiveEpgService &EpgBootstrapService::liveGuide() const
{
    return m_services.liveGuide ? *m_services.liveGuide : LiveEpgService::instance();
}

PlaylistAccountStore &EpgBootstrapService::accounts() const
{
    return m_services.accounts ? *m_services.accounts : PlaylistAccountStore::instance();
}

QCoro::Task<> EpgBootstrapService::syncFromStoredPlaylists()
{
    if (m_startSyncHeld) {
        m_startSyncWaiting = true;
        co_return;
    }
    try {
        const PlaylistSourceList stored = co_await m_repository.load();
        const std::optional<PlaylistSource> active = PlaylistBlocks::pickActive(stored);
        if (!active)
            co_return;
        co_await preparePlaylist(*active);
        co_await liveGuide().initialize();
        scheduleLoad(*active);
    } catch (...) {
    }
}

void EpgBootstrapService::scheduleLoad(PlaylistSource source, std::chrono::milliseconds delay,
                                       std::optional<QString> discoveredEpgUrl, std::optional<QString> m3uContent)
{
    m_startSyncWaiting = false; // this load follows the playlist as the sync would
    detach(runScheduled(std::move(source), delay, std::move(discoveredEpgUrl), std::move(m3uContent)),
           "guide bootstrap");
}

QCoro::Task<> EpgBootstrapService::runScheduled(PlaylistSource source, std::chrono::milliseconds delay,
                                                std::optional<QString> discoveredEpgUrl,
                                                std::optional<QString> m3uContent)
{
    try {
        if (delay.count() > 0) {
            // The process-wide service outlives the event loop: a wait still parked at
            // exit ends here instead of keeping this frame for good.
            const bool waited = co_await Clock::instance().sleepUnlessGone(&m_lifetime, delay);
            if (!waited)
                co_return;
        } else {
            co_await yieldToEventLoop();
        }
        // The user may have switched lists or deleted this one while the run waited.
        const PlaylistSourceList stored = co_await m_repository.load();
        const std::optional<PlaylistSource> active = PlaylistBlocks::pickActive(stored);
        if (!active || active->id != source.id)
            co_return;
        const PlaylistSource prepared = co_await preparePlaylist(std::move(source), discoveredEpgUrl, m3uContent);
        coordinator().scheduleLoad(prepared, m3uContent);
        co_await liveGuide().initialize();
    } catch (...) {
    }
}

void EpgBootstrapService::holdStartSync()
{
    m_startSyncHeld = true;
}

void EpgBootstrapService::releaseStartSync()
{
    m_startSyncHeld = false;
    if (std::exchange(m_startSyncWaiting, false))
        detach(syncFromStoredPlaylists(), "guide sync");
}

void EpgBootstrapService::leaveActivePlaylist()
{
    coordinator().leaveShownGuide();
    liveGuide().leaveGuide();
}

QCoro::Task<PlaylistSource> EpgBootstrapService::preparePlaylist(PlaylistSource source,
                                                                 std::optional<QString> discoveredEpgUrl,
                                                                 std::optional<QString> m3uContent)
{
    // A found address is used, and kept as the playlist's registered guide source, but
    // never written into the playlist's own guide address: that one is what the user
    // typed, and a found address must follow the list when its address or
    // credentials are edited.
    // The stored record's revision: copyWith below renews it.
    const QDateTime revision = source.updatedAt;
    const QString discovered = StringUtils::trimmedOrEmpty(discoveredEpgUrl);
    if (!discovered.isEmpty() && StringUtils::trimmedOrEmpty(source.epgUrl).isEmpty())
        source = source.copyWith({.epgUrl = std::optional<QString>(discovered)});
    if (source.type == PlaylistType::xtream)
        co_await detectXtreamAccount(source, revision);
    const std::optional<QString> url = coordinator().resolveEpgUrl(source, m3uContent);
    if (url) {
        // A playlist deleted or changed while it was prepared registers no guide source
        // (an Xtream Codes guide address carries the panel's password).
        QCoro::Task<bool> checking = m_repository.holds(source.id, revision);
        const bool stillStored = co_await std::move(checking);
        if (!stillStored)
            co_return source;
        liveGuide().prepareForUrl(*url);
        accounts().registerEpgSource(source.id, *url);
    }
    co_return source;
}

QCoro::Task<> EpgBootstrapService::detectXtreamAccount(PlaylistSource source, QDateTime revision)
{
    const QString server = source.source.trimmed();
    const QString user = StringUtils::trimmedOrEmpty(source.xtreamUsername);
    const QString password = StringUtils::trimmedOrEmpty(source.xtreamPassword);
    if (server.isEmpty() || user.isEmpty() || password.isEmpty())
        co_return;
    co_await accounts().detectFromXtreamLogin(server, password, source.id, source.name, user, revision);
}

} // namespace tesk
