/*
 * Keeps the list of sources in step with the service. A write goes to the service first, then
 * reload fetches the whole list again instead of patching the local one. Each coroutine holds a
 * QPointer to this object, because its owner may destroy it during an await; members are touched
 * after an await only while that pointer is set.
 */
#include "playlist/manager/configured_playlists.h"

#include "content/account/playlist_account_store.h"

#include <QPointer>

namespace tesk {

ConfiguredPlaylists::ConfiguredPlaylists(PlaylistService service, QObject *parent)
    : QObject(parent), m_service(service)
{
}

QCoro::Task<> ConfiguredPlaylists::loadPlaylists()
{
    QPointer<ConfiguredPlaylists> self(this);
    m_isLoading = true;
    emit changed();
    PlaylistSourceList list;
    try {
        list = co_await m_service.loadAll();
    } catch (...) {
        // A failed first read shows an empty list, and loading still ends below.
        list.clear();
    }
    if (!self)
        co_return;
    m_playlists = std::move(list);
    m_isLoading = false;
    emit changed();
}

QCoro::Task<> ConfiguredPlaylists::reload()
{
    QPointer<ConfiguredPlaylists> self(this);
    // A throw here leaves the previous list in place and reaches the caller, unlike in
    // loadPlaylists.
    PlaylistSourceList list = co_await m_service.loadAll();
    if (!self)
        co_return;
    m_playlists = std::move(list);
    emit changed();
}

QCoro::Task<AddPlaylistOutcome> ConfiguredPlaylists::addPlaylist(NewPlaylistRequest request)
{
    QPointer<ConfiguredPlaylists> self(this);
    AddPlaylistOutcome outcome = co_await m_service.addPlaylist(std::move(request));
    if (self && !outcome.error)
        co_await reload();
    co_return outcome;
}

QCoro::Task<std::optional<QString>> ConfiguredPlaylists::updatePlaylist(PlaylistSource source)
{
    QPointer<ConfiguredPlaylists> self(this);
    std::optional<QString> error = co_await m_service.updatePlaylist(std::move(source));
    if (self && !error)
        co_await reload();
    co_return error;
}

QCoro::Task<bool> ConfiguredPlaylists::deletePlaylist(QString id)
{
    QPointer<ConfiguredPlaylists> self(this);
    const bool stored = co_await m_service.deletePlaylist(id);
    // Runs even if this object is gone, since the account store does not belong to it. The id was
    // not moved into the service call because it is needed here.
    if (stored)
        PlaylistAccountStore::instance().removePlaylist(id);
    if (self)
        co_await reload();
    co_return stored;
}

QCoro::Task<bool> ConfiguredPlaylists::setDefault(QString id)
{
    QPointer<ConfiguredPlaylists> self(this);
    const bool stored = co_await m_service.setDefault(std::move(id));
    if (self)
        co_await reload();
    co_return stored;
}

QCoro::Task<bool> ConfiguredPlaylists::setEnabled(QString id, bool enabled)
{
    QPointer<ConfiguredPlaylists> self(this);
    const bool stored = co_await m_service.setEnabled(std::move(id), enabled);
    if (self)
        co_await reload();
    co_return stored;
}

} // namespace tesk
