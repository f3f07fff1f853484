/*
 * Offers the source list to its observers and carries out edits through the service. Edits follow
 * one path: await the write, check that this object still exists, then reread the stored list and
 * emit changed. Add and update reread after a success; delete, default and enabled reread whatever
 * the result, so the list shows what is really stored.
 */
#include "playlist/manager/playlist_provider.h"

#include "content/account/playlist_account_store.h"

#include <QPointer>

namespace tesk {

PlaylistProvider::PlaylistProvider(PlaylistService service, QObject *parent)
    : QObject(parent), m_service(service)
{
}

QCoro::Task<> PlaylistProvider::loadPlaylists()
{
    QPointer<PlaylistProvider> self(this);
    m_isLoading = true;
    emit changed();
    PlaylistSourceList list;
    // The catch turns a read failure into an empty list, so m_isLoading cannot stay true while
    // this object lives.
    try {
        list = co_await m_service.loadAll();
    } catch (...) {
        list.clear();
    }
    if (!self)
        co_return;
    m_playlists = std::move(list);
    m_isLoading = false;
    emit changed();
}

QCoro::Task<> PlaylistProvider::reload()
{
    QPointer<PlaylistProvider> self(this);
    PlaylistSourceList list = co_await m_service.loadAll();
    // The result sits in a local until this check, so nothing is written to a destroyed object.
    if (!self)
        co_return;
    m_playlists = std::move(list);
    emit changed();
}

QCoro::Task<AddPlaylistOutcome> PlaylistProvider::addPlaylist(NewPlaylistRequest request)
{
    QPointer<PlaylistProvider> self(this);
    AddPlaylistOutcome outcome = co_await m_service.addPlaylist(std::move(request));
    // On an error the list is left alone and the outcome goes back to the caller.
    if (self && !outcome.error)
        co_await reload();
    co_return outcome;
}

QCoro::Task<std::optional<QString>> PlaylistProvider::updatePlaylist(PlaylistSource source)
{
    QPointer<PlaylistProvider> self(this);
    std::optional<QString> error = co_await m_service.updatePlaylist(std::move(source));
    if (self && !error)
        co_await reload();
    co_return error;
}

QCoro::Task<bool> PlaylistProvider::deletePlaylist(QString id)
{
    QPointer<PlaylistProvider> self(this);
    const bool stored = co_await m_service.deletePlaylist(id);
    // A refused delete keeps the account entry, because the playlist still exists.
    if (stored)
        PlaylistAccountStore::instance().removePlaylist(id);
    if (self)
        co_await reload();
    co_return stored;
}

QCoro::Task<bool> PlaylistProvider::setDefault(QString id)
{
    QPointer<PlaylistProvider> self(this);
    const bool stored = co_await m_service.setDefault(std::move(id));
    if (self)
        co_await reload();
    co_return stored;
}

QCoro::Task<bool> PlaylistProvider::setEnabled(QString id, bool enabled)
{
    QPointer<PlaylistProvider> self(this);
    const bool stored = co_await m_service.setEnabled(std::move(id), enabled);
    if (self)
        co_await reload();
    co_return stored;
}

} // namespace tesk
