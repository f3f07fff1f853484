#pragma once

#include "content/sources/content_source_adapter.h"
#include "content/sources/free_catalog_appender.h"
#include "content/sources/playlist_index_sink.h"

#include <functional>
#include <memory>

namespace tesk {

class LiveEpgInitializer;
class PlaylistAccountStore;

// Loads an M3U source into the playlist index: downloads the playlist text, appends
// the free catalogue's entries, hashes the text and hands it to the index, which
// scans it and parses sections on demand. No ContentLibrary is built. Two shortcuts
// skip work when the playlist is unchanged since the cached load: a HEAD request
// whose validators match the stored probe skips the download, and a downloaded text
// with the cached content hash skips the indexing (while the index holds entries).
//
// Keeps no state between calls; one instance serves the whole process. Download and
// format problems are results, never exceptions; only a failure of the index load
// itself (its time-out) leaves load() as an exception. Messages and log lines never
// carry the playlist address: addresses are logged masked to host and port.
class M3uContentSourceAdapter final : public ContentSourceAdapter {
public:
    // Characters of the text given back as the header sample (guide and expiry hints).
    static constexpr qsizetype kHeaderSampleChars = 4096;

    struct Services {
        std::shared_ptr<PlaylistIndexSink> index;          // required
        std::shared_ptr<FreeCatalogAppender> freeCatalog;  // required
        // Account and guide detection; null is the process-wide provider.
        PlaylistAccountStore *accounts = nullptr;
        // The live guide provider; null while the program has none.
        std::shared_ptr<LiveEpgInitializer> liveGuide;
        // Drops the active content library before a new playlist is indexed, so two
        // large catalogues are never held at once; empty while nothing holds one.
        std::function<void()> releaseActiveLibrary;
    };

    // Asked with what the index holds right before the adapter releases the active
    // library and hands a body to the index; false ends the load there, touching
    // neither (a background load whose source the user has left meanwhile).
    using HandOffCheck = std::function<bool(const PlaylistIndexSnapshot &)>;

    explicit M3uContentSourceAdapter(Services services);

    QCoro::Task<ContentSourceLoadResult> load(ContentSourceProfile profile) override;
    QCoro::Task<ContentSourceLoadResult> load(ContentSourceProfile profile, HandOffCheck mayHandOff);

    // What the index this adapter feeds holds now.
    PlaylistIndexSnapshot indexSnapshot() const { return m_services.index->snapshot(); }
    // The account provider detection reports to (the process-wide one unless set).
    PlaylistAccountStore *accounts() const;

    // The fixed failures.
    static ContentSourceLoadResult missingUrlResult();     // error "M3U URL is missing"
    static ContentSourceLoadResult downloadFailedResult(); // networkError "Download failed"
    static ContentSourceLoadResult invalidFormatResult();  // error "Invalid M3U format"
    static ContentSourceLoadResult noRecognisedEntriesResult(); // empty "La lista M3U no tiene canales reconocibles"
    // error "Load superseded": a newer load replaced this one in the index.
    static ContentSourceLoadResult supersededResult();
    // The load ended before the hand-off because the check refused it.
    static ContentSourceLoadResult handOffRefusedResult(); // error "Playlist hand-off refused"

private:
    Services m_services;
};

} // namespace tesk
