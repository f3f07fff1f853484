#pragma once

#include "playlist/loader/playlist_loader.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tesk {

class EpgLoadCoordinator;
class PlaylistAccountStore;

// What the playlist manager asks of the app-wide playlist loader: its state for the
// badge and the refresh button, and what to do after each change of the stored list.
// Notifies `changed` whenever the state or status text may have changed.
class PlaylistManagerLoader : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual PlaylistLoadState state() const = 0;
    virtual QString statusLabel() const = 0;
    virtual QCoro::Task<> refreshPlaylist() = 0;
    virtual QCoro::Task<> switchActivePlaylist() = 0;
    virtual QCoro::Task<std::optional<QString>> currentActiveSourceId() = 0;
    virtual QCoro::Task<> reconcileAfterEnabledChange(std::optional<QString> previousActiveId) = 0;
    // Deletes everything kept for a deleted source: its cached library, its index data
    // (unless another source still uses it) and its guide cache.
    virtual QCoro::Task<> deletePlaylistData(QString playlistId) = 0;
    // Forgets the guide a source's old address or credentials led to: the guide source
    // found for it, its cached guide and, when shown, the shared guide.
    virtual QCoro::Task<> forgetFoundGuide(QString playlistId) = 0;

signals:
    void changed();
};

// What a source's guide is kept in, for the manager's loader. A null pointer is the
// process-wide instance.
struct ManagerGuideServices {
    // Removes the guide cache of a playlist; empty until the guide cache exists.
    using CacheRemover = std::function<QCoro::Task<>(QString playlistId)>;
    CacheRemover removeCache;
    PlaylistAccountStore *accounts = nullptr;
    EpgLoadCoordinator *coordinator = nullptr;
};

// The manager's loader over the root's PlaylistLoader. A loader that is gone
// (the program is closing) is idle and does nothing.
class RootPlaylistManagerLoader final : public PlaylistManagerLoader {
    Q_OBJECT
public:
    using GuideCacheRemover = ManagerGuideServices::CacheRemover;
    using GuideServices = ManagerGuideServices;

    explicit RootPlaylistManagerLoader(PlaylistLoader *loader, GuideServices guide = {},
                                       QObject *parent = nullptr);

    PlaylistLoadState state() const override;
    QString statusLabel() const override;
    QCoro::Task<> refreshPlaylist() override;
    QCoro::Task<> switchActivePlaylist() override;
    QCoro::Task<std::optional<QString>> currentActiveSourceId() override;
    QCoro::Task<> reconcileAfterEnabledChange(std::optional<QString> previousActiveId) override;
    QCoro::Task<> deletePlaylistData(QString playlistId) override;
    QCoro::Task<> forgetFoundGuide(QString playlistId) override;

private:
    QPointer<PlaylistLoader> m_loader;
    GuideServices m_guide;
};

} // namespace tesk
