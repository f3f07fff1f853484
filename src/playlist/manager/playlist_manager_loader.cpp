/*
 * Passes the manager's requests to the shared loader and adds the guide clean-up that a deleted or
 * changed source needs. The loader is held through a QPointer, so each call checks it first and
 * falls back to idle, an empty text or no action.
 */
#include "playlist/manager/playlist_manager_loader.h"

#include "content/account/playlist_account_store.h"
#include "content/epg/epg_load_coordinator.h"

namespace tesk {

RootPlaylistManagerLoader::RootPlaylistManagerLoader(PlaylistLoader *loader,
                                                     GuideServices guide, QObject *parent)
    : PlaylistManagerLoader(parent), m_loader(loader), m_guide(std::move(guide))
{
    // Signal to signal: a change in the loader is passed on as this object's own.
    if (loader)
        connect(loader, &PlaylistLoader::changed, this, &PlaylistManagerLoader::changed);
}

PlaylistLoadState RootPlaylistManagerLoader::state() const
{
    return m_loader ? m_loader->state() : PlaylistLoadState::idle;
}

QString RootPlaylistManagerLoader::statusLabel() const
{
    return m_loader ? m_loader->statusLabel() : QString();
}

QCoro::Task<> RootPlaylistManagerLoader::refreshPlaylist()
{
    if (m_loader)
        co_await m_loader->refreshPlaylist();
}

QCoro::Task<> RootPlaylistManagerLoader::switchActivePlaylist()
{
    if (m_loader)
        co_await m_loader->switchActivePlaylist();
}

QCoro::Task<std::optional<QString>> RootPlaylistManagerLoader::currentActiveSourceId()
{
    if (!m_loader)
        co_return std::nullopt;
    co_return co_await m_loader->currentActiveSourceId();
}

QCoro::Task<> RootPlaylistManagerLoader::reconcileAfterEnabledChange(std::optional<QString> previousActiveId)
{
    if (m_loader)
        co_await m_loader->reconcileAfterEnabledChange(std::move(previousActiveId));
}

QCoro::Task<> RootPlaylistManagerLoader::deletePlaylistData(QString playlistId)
{
    // Copied into the coroutine frame before the first await, so the later steps need no member
    // and the function object outlives the task it starts.
    GuideCacheRemover removeGuideCache = m_guide.removeCache;
    if (m_loader)
        co_await m_loader->forgetDeletedPlaylist(playlistId);
    // Runs without a loader too: the guide cache is cleared even when the library data could not
    // be.
    if (removeGuideCache)
        co_await removeGuideCache(playlistId);
}

QCoro::Task<> RootPlaylistManagerLoader::forgetFoundGuide(QString playlistId)
{
    GuideCacheRemover removeGuideCache = m_guide.removeCache;
    (m_guide.accounts ? *m_guide.accounts : PlaylistAccountStore::instance()).removePlaylist(playlistId);
    (m_guide.coordinator ? *m_guide.coordinator : EpgLoadCoordinator::instance()).forgetGuideOf(playlistId);
    // The account entry and the shared guide are already forgotten synchronously above, before the
    // cache removal can suspend.
    if (removeGuideCache)
        co_await removeGuideCache(playlistId);
}

} // namespace tesk
