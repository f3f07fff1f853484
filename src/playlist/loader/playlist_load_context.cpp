/*
 * Gives the parts of the playlist loader their shared state and the small guarded steps built on
 * it. Calls to outside services pass through here, where an empty function turns the call into
 * nothing. Delayed steps check again when they fire, because the loader may be disposed or serve
 * another playlist by then. The load generations sit behind a shared pointer, so a token held by a
 * suspended load can still be read after this object is gone.
 */
#include "playlist/loader/playlist_load_context.h"

#include "playlist/cache/playlist_cache_meta.h"
#include "platform/async/clock.h"
#include "playlist/loader/playlist_expiry_service.h"
#include "playlist/index/lazy_playlist_index.h"

namespace tesk {

QString loaderFlagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

PlaylistLoadContext::PlaylistLoadContext(QObject &owner, std::shared_ptr<MultiSourceLoaderService> loader,
                                         PlaylistLoaderServices services, Hooks hooks)
    : m_owner(owner), m_sources(std::move(loader)), m_cache(PlaylistCache()), m_services(std::move(services)),
      m_hooks(std::move(hooks))
{
}

LazyPlaylistIndex &PlaylistLoadContext::index() const
{
    return m_services.index ? *m_services.index : LazyPlaylistIndex::instance();
}

PlaylistExpiryService &PlaylistLoadContext::expiry() const
{
    return m_services.expiry ? *m_services.expiry : PlaylistExpiryService::instance();
}

void PlaylistLoadContext::notify()
{
    if (!isDisposed() && m_hooks.changed)
        m_hooks.changed();
}

// Both changes are needed: the flag silences notifications and delayed steps, and the advanced
// generation makes the tokens of running loads stale.
void PlaylistLoadContext::dispose()
{
    m_generations->disposed = true;
    m_generations->loads.next();
}

void PlaylistLoadContext::later(qint64 delayMs, const QString &playlistId, std::function<void()> step)
{
    ClockTimer::singleShot(delayMs, &m_owner, [this, playlistId, step = std::move(step)] {
        // Compared when the timer fires, not when it is set. A step scheduled for list A does
        // nothing if list B is served by then, but runs if A is being served again.
        if (isDisposed() || m_servedPlaylistId != playlistId)
            return;
        step();
    });
}

void PlaylistLoadContext::runQueuedRefreshLater()
{
    // Taking the flag clears it, so two calls in a row start one timer.
    if (!m_status.takeQueuedRefresh())
        return;
    ClockTimer::singleShot(kQueuedRefreshMs, &m_owner, [this] {
        // A load that began during the delay makes this refresh unnecessary to start; it is not
        // queued again.
        if (isDisposed() || m_status.state() == PlaylistLoadState::loading || !m_hooks.refresh)
            return;
        detach(m_hooks.refresh(), "playlist loader: queued refresh");
    });
}

// Needs both the ready status and a manifest; either alone is not enough.
bool PlaylistLoadContext::indexReady() const
{
    return index().state().status == IndexLoadStatus::ready && index().manifest().has_value();
}

qint64 PlaylistLoadContext::indexEntryCount() const
{
    // Without a manifest the count is what has been loaded so far, so an index still filling can
    // already count as usable while it is not yet ready.
    const auto &manifest = index().manifest();
    return manifest ? manifest->total : index().state().loadedCount;
}

bool PlaylistLoadContext::indexUsable() const
{
    return indexEntryCount() > 0 && !index().hasInvalidStreamUrls();
}

QString PlaylistLoadContext::indexReadyLine() const
{
    return QStringLiteral("Index ready=") + loaderFlagText(indexReady()) + QStringLiteral(" entries=")
        + QString::number(indexEntryCount());
}

void PlaylistLoadContext::scheduleGuide(const PlaylistSource &playlist, qint64 delayMs,
                                        std::optional<QString> discoveredEpgUrl, std::optional<QString> m3uContent)
{
    if (m_services.scheduleGuideLoad && !isDisposed())
        m_services.scheduleGuideLoad(playlist, delayMs, std::move(discoveredEpgUrl), std::move(m3uContent));
}

void PlaylistLoadContext::setUserContentScope(const QString &scope)
{
    if (m_services.setUserContentScope)
        m_services.setUserContentScope(scope);
}

void PlaylistLoadContext::activateLibrary(const ContentLibrary &library, bool preview)
{
    if (m_services.activeLibrary.activatePlaylistLibrary)
        m_services.activeLibrary.activatePlaylistLibrary(library, preview);
}

// The preview goes out first, marked as such. The delayed step is tied to the playlist served at
// this moment, so the served id must be set before this call. The lambda keeps its own copy of the
// library because the caller's reference may end before the step runs.
void PlaylistLoadContext::activateTwoTier(const ContentLibrary &library)
{
    const auto &holder = m_services.activeLibrary;
    if (holder.activatePlaylistLibrary)
        holder.activatePlaylistLibrary(buildPreviewLibrary(library), true);
    if (indexUsable() || !holder.activatePlaylistLibrary)
        return;
    // The screens read the index when it can serve; only without it does the full
    // library become active, on the next turn of the event loop.
    later(0, m_servedPlaylistId, [this, library] { m_services.activeLibrary.activatePlaylistLibrary(library, false); });
}

void PlaylistLoadContext::resetToMock()
{
    if (m_services.activeLibrary.resetToMock)
        m_services.activeLibrary.resetToMock();
}

void PlaylistLoadContext::prepareForReload()
{
    if (m_services.activeLibrary.prepareForReload)
        m_services.activeLibrary.prepareForReload();
}

QCoro::Task<> PlaylistLoadContext::refreshPlaylistExpiry(PlaylistSource playlist, std::optional<QString> m3uContent,
                                                         std::optional<QString> m3uUrl)
{
    co_await expiry().refreshForPlaylist(std::move(playlist), std::move(m3uContent), std::move(m3uUrl));
}

} // namespace tesk
