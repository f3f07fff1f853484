#pragma once

#include "content/models/epg_library.h"
#include "content/epg/xmltv_epg_adapter.h"
#include "platform/async/async.h"
#include "content/playlists/playlist_source.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tesk {

class PlaylistAccountStore;

// Resolves a playlist's guide address and runs at most one guide load at a time
// through the XMLTV adapter, writing timing lines (addresses masked) and the guide
// status. A load asked for while one runs is refused; when it is for another
// playlist or address it is kept as the one pending request (the latest wins) and
// runs when the running load ends, so a playlist switch during a load still gets
// its own guide. UI thread only.
class EpgLoadCoordinator {
public:
    // Whether the playlist of this id is still the active one.
    using IsActivePlaylist = std::function<QCoro::Task<bool>(QString playlistId)>;
    struct Services {
        PlaylistAccountStore *accounts = nullptr; // null: the process-wide provider
        XmltvEpgAdapter::Services adapter;
        // Empty: every playlist counts as active. A guide got for a playlist that is
        // no longer active (left or deleted while its guide loaded) is neither stored
        // nor shown. The process-wide coordinator asks the playlist store.
        IsActivePlaylist isActivePlaylist;
    };

    static EpgLoadCoordinator &instance();
    EpgLoadCoordinator();
    explicit EpgLoadCoordinator(Services services);

    static EpgLoadResult alreadyLoadingResult(); // empty "EPG load already in progress"
    // The check the process-wide coordinator uses: the playlist is the one the stored
    // list makes active.
    static IsActivePlaylist storedActivePlaylistCheck();

    bool busy() const { return m_busy; }
    // Empties the shared guide when it shows this playlist's (its address changed).
    void forgetGuideOf(const QString &playlistId);
    // The active list was left: the shared guide is emptied, whichever list it showed,
    // so the next list's channels never show the programmes of the one left. The next
    // list's own guide (its cached file or a download) fills it again.
    void leaveShownGuide();
    // Completes when no load of `url` runs any more (at once when none does); never fails.
    QCoro::Task<> untilLoadOfEnds(QString url);

    // Starts loadForPlaylist without waiting; its result and failure are dropped.
    void scheduleLoad(PlaylistSource source, std::optional<QString> m3uContent = std::nullopt);
    // May fail (the failure is reported as an unreachable guide first).
    QCoro::Task<EpgLoadResult> loadForPlaylist(PlaylistSource source, std::optional<QString> m3uContent = std::nullopt);
    // The first non-blank of: the playlist's guide address, the address registered for
    // it, an xmltv source's own address, the M3U header's guide, an Xtream Codes
    // panel's export, the panel or sibling guide behind an M3U address.
    std::optional<QString> resolveEpgUrl(const PlaylistSource &source, const std::optional<QString> &m3uContent) const;

private:
    struct Request {
        PlaylistSource source;
        std::optional<QString> m3uContent;
        QString url;
    };
    QCoro::Task<EpgLoadResult> runLoad(PlaylistSource source, QString url);
    QCoro::Task<EpgLoadResult> load(PlaylistSource source, QString url);
    void publishStatus(const EpgLoadResult &result, const QString &url);
    void runPending();
    // A load of another playlist that gets no guide leaves no guide shown.
    void forgetOtherGuide(const QString &playlistId);
    PlaylistAccountStore &accounts() const;
    static XmltvEpgAdapter::Services adapterServices(const Services &services);

    Services m_services;
    XmltvEpgAdapter m_adapter;
    bool m_busy = false;
    QString m_runningId;
    QString m_runningUrl;
    std::shared_ptr<SingleFlight<EpgLoadResult>> m_running; // the running load, for its waiters
    std::optional<Request> m_pending;
    // The playlist whose guide this coordinator last handed to the shared guide.
    QString m_shownPlaylistId;
};

} // namespace tesk
