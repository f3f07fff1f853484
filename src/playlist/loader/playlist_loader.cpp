/*
 * Owns the parts that load, refresh and watch a playlist, and directs what happens when the active
 * playlist changes. A switch first outdates the running load, clears the index and then climbs the
 * loading ladder again. A reconcile decides between a combined load, a switch and leaving things
 * as they are. Because these coroutines can resume after the loader is destroyed, the switch reads
 * the shared generations before touching members again.
 */
#include "playlist/loader/playlist_loader.h"

#include "playlist/loader/multi_list_combiner.h"
#include "playlist/loader/playlist_m3u_address.h"
#include "playlist/index/lazy_playlist_index.h"

namespace tesk {

// The parts hold references to those made before them, so the order of the members in the class
// matters. The refresh hook reaches a part made later than the context, so it must not be called
// during construction.
PlaylistLoader::PlaylistLoader(std::shared_ptr<MultiSourceLoaderService> loader, Services services,
                                               QObject *parent)
    : QObject(parent),
      m_context(*this, std::move(loader), std::move(services),
                PlaylistLoadContext::Hooks{[this] { emit changed(); }, [this] { return refreshPlaylist(); }}),
      m_feed(m_context), m_cleanup(m_context), m_combined(m_context), m_probes(m_context),
      m_backgroundRefresh(m_context, m_feed),
      m_activeLoad(m_context, ActivePlaylistLoad::Parts{m_feed, m_combined, m_cleanup, m_probes, m_backgroundRefresh}),
      m_refresh(m_context, PlaylistRefresh::Parts{m_feed, m_combined, m_activeLoad, m_probes}), m_updates(m_context)
{
}

std::optional<QString> PlaylistLoader::m3uUrlFor(const PlaylistSource &playlist)
{
    return PlaylistM3uAddress::of(playlist);
}

PlaylistLoader::~PlaylistLoader()
{
    dispose();
}

void PlaylistLoader::dispose()
{
    // An explicit call may come before the destructor's, and the second one then ends here.
    if (m_context.isDisposed())
        return;
    m_context.dispose();
    m_probes.stop();
}

QCoro::Task<std::optional<QString>> PlaylistLoader::currentActiveSourceId()
{
    co_return co_await m_context.sources().getActiveSourceId();
}

// --- Switching -------------------------------------------------------------------------

QCoro::Task<> PlaylistLoader::switchActivePlaylist()
{
    // The load that runs is for the old playlist: it is superseded and leaves the state alone.
    const std::shared_ptr<const LoadGenerations> generations = m_context.generations();
    // The returned token is not needed; advancing the generation is what outdates the running
    // load.
    m_context.nextLoad();
    const auto &services = m_context.services();
    if (services.leaveGuide && !m_context.isDisposed())
        services.leaveGuide();
    m_context.prepareForReload();
    m_context.index().resetForPlaylistSwitch();
    // The ladder does nothing while a load runs, so a loading state left by the superseded load
    // would keep the new playlist from loading.
    if (state() == PlaylistLoadState::loading)
        m_context.setState(PlaylistLoadState::idle);
    co_await loadActivePlaylist();
    // Read through the shared generations: the loader may be gone by now. The ladder's
    // own load is current until a later switch or the loader's end.
    if (generations->disposed)
        co_return;
    // Taken before the next wait, so a switch made during that wait leaves the token stale and the
    // guide of the wrong list is not scheduled.
    const LoadToken token(generations->loads.current(), generations);
    const auto playlist = co_await m_context.sources().getActivePlaylist();
    if (playlist && token.isCurrent())
        m_context.scheduleGuide(*playlist, 0);
}

QCoro::Task<> PlaylistLoader::reconcileAfterEnabledChange(std::optional<QString> previousActiveId)
{
    const bool combining = co_await MultiListCombiner::isEnabled();
    if (combining) {
        const auto combined = co_await m_combined.playlistsToCombine();
        // Combining is enabled but there is no set of lists to combine, so the single active
        // playlist is loaded instead.
        if (!combined) {
            co_await switchActivePlaylist();
            co_return;
        }
        const LoadToken token = m_context.nextLoad();
        m_context.prepareForReload();
        if (state() == PlaylistLoadState::loading)
            m_context.setState(PlaylistLoadState::idle);
        co_await m_combined.load(*combined, true, token);
        co_return;
    }
    const auto current = co_await m_context.sources().getActiveSourceId();
    // The same active source as before needs no reload.
    if (current != previousActiveId)
        co_await switchActivePlaylist();
}

QCoro::Task<> PlaylistLoader::followBlockedPlaylists()
{
    // An empty id becomes no value, so that nothing served compares equal to no active source and
    // causes no switch.
    std::optional<QString> served;
    if (!m_context.servedPlaylistId().isEmpty())
        served = m_context.servedPlaylistId();
    co_await reconcileAfterEnabledChange(served);
}

} // namespace tesk
