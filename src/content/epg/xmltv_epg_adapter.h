#pragma once

#include "content/models/epg_library.h"
#include "content/sources/content_source_adapter.h"

#include <QByteArray>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tesk {

class EpgCacheRepository;

// Turns a guide address into the shared guide: from the file cache while it is fresh
// (12 hours), otherwise by trying the candidate addresses (the primary, then the
// guide files beside the playlist) until one yields programmes; when the last one's
// download or guide failed, the stored guide, expired or not, is used as a fresh one
// would be. Each http candidate is tried again over https; an https one is never
// retried over plain http, which would send panel credentials in clear after a
// failed or intercepted connection.
// The body is parsed in a worker, streaming (gzip inflated on the way), into the
// window of the performance setting; the result is stored in the file cache and
// handed to EpgCache. Holds no state; the loading chain runs one load at a time.
class XmltvEpgAdapter : public ContentSourceAdapter {
public:
    using FetchBytes = std::function<QCoro::Task<std::optional<QByteArray>>(QString)>;
    // Whether a guide got for the playlist of this id is still wanted: asked before it
    // is stored or handed to the shared guide (a playlist deleted or left while its
    // guide loaded gets neither).
    using KeepResult = std::function<QCoro::Task<bool>(QString playlistId)>;
    struct Services {
        EpgCacheRepository *cache = nullptr; // null: the process-wide file cache
        FetchBytes fetchBytes;               // empty: HttpFetcher::fetchBytes
        KeepResult keepResult;               // empty: every result is kept
    };

    XmltvEpgAdapter();
    explicit XmltvEpgAdapter(Services services);

    // The fixed failures.
    static EpgLoadResult noUrlResult();        // empty "No EPG URL configured"
    static EpgLoadResult downloadFailedResult(); // networkError "EPG download failed"
    static EpgLoadResult invalidFormatResult();  // error "Invalid XMLTV format"
    static EpgLoadResult noProgramsResult();     // empty "No EPG programs found"
    static EpgLoadResult droppedResult();        // empty "EPG no longer wanted"

    // Reads id, epgUrl and m3uUrl of the profile. On success the shared guide holds the
    // returned guide. When no candidate succeeds, the last one's result; but when that is
    // a failed download or guide (networkError, error) and a guide is stored, that guide
    // is the success.
    QCoro::Task<EpgLoadResult> loadEpg(ContentSourceProfile profile) const;
    // The adapter operation for xmltv sources: loadEpg, mapped onto a load result with
    // an empty content library.
    QCoro::Task<ContentSourceLoadResult> load(ContentSourceProfile profile) override;

    // One download, parse and store.
    QCoro::Task<EpgLoadResult> tryLoadSingleEpg(QString playlistId, QString address) const;
    // The steps after a download: parse `body` (got from `address`) in a worker into
    // the window, store it and hand it to the shared guide.
    QCoro::Task<EpgLoadResult> parseAndStore(QString playlistId, QString address, QByteArray body) const;
    // loadStored of a fresh guide only.
    QCoro::Task<std::optional<EpgLoadResult>> loadFresh(QString playlistId) const;
    // The stored guide cut to the window and handed to the shared guide: only a fresh
    // one, or (`any`) an expired one too, which stays when no new guide came; none when
    // nothing is stored.
    enum class StoredAge { fresh, any };
    QCoro::Task<std::optional<EpgLoadResult>> loadStored(QString playlistId, StoredAge age) const;
    // The candidates in order, each followed by its https variant when it is http.
    static QStringList attemptAddresses(const ContentSourceProfile &profile);
    // The window a stored guide is cut to before use: 48 hours ahead while the
    // performance setting is on (`cut`), none otherwise.
    static EpgLibrary applyEpgWindow(const EpgLibrary &library, bool cut, qint64 nowMs);

private:
    QCoro::Task<bool> keeps(QString playlistId) const;

    EpgCacheRepository &cache() const;

    Services m_services;
};

} // namespace tesk
