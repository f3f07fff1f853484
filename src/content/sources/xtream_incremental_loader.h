#pragma once

#include "content/sources/content_source_load_result.h"
#include "content/sources/content_source_profile.h"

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

    // Loads the panel's M3U export into the playlist index. The body is handed over
    // only while the profile is still the index's active source and the index was not
    // switched or cleared since this started: otherwise the export of a source the
    // user has left would replace the next source's index.
    QCoro::Task<> loadSeriesInBackground(ContentSourceProfile profile) const;
    // Whether a background export load of this M3U export address is running, so
    // nobody else downloads the same (large) export meanwhile. UI thread only.
    static bool exportInFlight(const QString &exportUrl);

    // The content hash of a fast load: SHA-1 of "xtream:<live streams>:<film
    // streams>:<live categories>:<film categories>", counted as the panel listed them.
    static QString contentHash(qsizetype liveStreams, qsizetype vodStreams, qsizetype liveCategories,
                               qsizetype vodCategories);

private:
    std::shared_ptr<M3uContentSourceAdapter> m_m3u;
};

} // namespace tesk
