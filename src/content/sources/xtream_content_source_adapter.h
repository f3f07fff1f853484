#pragma once

#include "content/sources/content_source_adapter.h"
#include "content/sources/xtream_incremental_loader.h"

#include <memory>

namespace tesk {

class M3uContentSourceAdapter;

// Loads an Xtream Codes panel. The fast way (XtreamIncrementalLoader) maps the player
// interface's live channels and films into a library at once and then starts, without
// waiting, the account detection and the background load of the panel's M3U export
// (series and radio go to the playlist index). When the fast way gives nothing, the
// export address is loaded as an M3U playlist by the same M3U adapter instance.
//
// Keeps nothing between loads. No exception leaves load(), except the M3U adapter's
// own index time-out on the fall-back way.
class XtreamContentSourceAdapter final : public ContentSourceAdapter {
public:
    explicit XtreamContentSourceAdapter(std::shared_ptr<M3uContentSourceAdapter> m3u);

    QCoro::Task<ContentSourceLoadResult> load(ContentSourceProfile profile) override;

    // The M3U adapter of the fall-back way and of the export load.
    const std::shared_ptr<M3uContentSourceAdapter> &m3uAdapter() const { return m_m3u; }

    // error "Missing Xtream credentials"
    static ContentSourceLoadResult missingCredentialsResult();

private:
    std::shared_ptr<M3uContentSourceAdapter> m_m3u;
    XtreamIncrementalLoader m_loader;
};

} // namespace tesk
