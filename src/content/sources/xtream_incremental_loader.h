#pragma once

#include "content/sources/content_source_load_result.h"
#include "content/sources/content_source_profile.h"
#include "content/sources/index_hand_off.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tesk {

class M3uContentSourceAdapter;

// The fast way into an Xtream Codes panel: its player interface lists live channels
// and films, mapped into a library the loader shows at once, without downloading the
// panel's whole M3U export; the export (series and radio) follows in the background
// through the M3U adapter. Keeps nothing between loads.
class XtreamIncrementalLoader {
public:
    explicit XtreamIncrementalLoader(std::shared_ptr<M3uContentSourceAdapter> m3u);

    // Five requests one after another (the credential check, then the live categories,
    // live streams, film categories and film streams); a success with the library of
    // live channels and films, or none when the panel gave nothing usable.
    QCoro::Task<std::optional<ContentSourceLoadResult>> tryLoadFast(ContentSourceProfile profile) const;

    // The load of the panel's M3U export that follows a fast load, for the playlist
    // loader to run: it hands the body to the index only while the profile is still
    // the index's active source and the index was not switched or cleared since the
    // load began (otherwise the export of a source the user has left would replace the
    // next source's index), and reports how it ended in the log.
    BackgroundIndexLoad seriesInBackground(ContentSourceProfile profile) const;
    // Whether a background export load of this M3U export address is running (its
    // download, or its body waiting for the index), so nobody else downloads the same
    // (large) export meanwhile. UI thread only.
    static bool exportInFlight(const QString &exportUrl);

    // The content hash of a fast load: SHA-1 of "xtream:<live streams>:<film
    // streams>:<live categories>:<film categories>", counted as the panel listed them.
    static QString contentHash(qsizetype liveStreams, qsizetype vodStreams, qsizetype liveCategories,
                               qsizetype vodCategories);

private:
    std::shared_ptr<M3uContentSourceAdapter> m_m3u;
};

} // namespace tesk
