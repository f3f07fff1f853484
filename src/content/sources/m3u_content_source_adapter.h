#pragma once

#include "content/sources/content_source_adapter.h"
#include "content/sources/free_catalog_appender.h"
#include "content/sources/index_hand_off.h"

#include <functional>
#include <memory>

namespace tesk {

class LiveEpgInitializer;
class PlaylistAccountStore;

// Loads an M3U source for the playlist index: downloads the playlist text, appends
// the free catalogue's entries, hashes the text and gives it back as the result's
// hand-off, which the playlist loader hands to the index (the index scans it and
// parses sections on demand). No ContentLibrary is built. Two shortcuts skip work
// when the playlist is unchanged since the cached load: a HEAD request whose
// validators match the stored probe skips the download, and a downloaded text with
// the cached content hash is handed over only while the index holds nothing.
//
// Keeps no state between calls; one instance serves the whole process. Download and
// format problems are results, never exceptions. Messages and log lines never carry
// the playlist address: addresses are logged masked to host and port.
class M3uContentSourceAdapter final : public ContentSourceAdapter {
public:
    // Characters of the text given back as the header sample (guide and expiry hints).
    static constexpr qsizetype kHeaderSampleChars = 4096;

    struct Services {
        // What the playlist index holds now; none reads as an index that holds nothing.
        std::function<PlaylistIndexSnapshot()> indexSnapshot;
        std::shared_ptr<FreeCatalogAppender> freeCatalog;  // required
        // Account and guide detection; null is the process-wide provider.
        PlaylistAccountStore *accounts = nullptr;
        // The live guide provider; null while the program has none.
        std::shared_ptr<LiveEpgInitializer> liveGuide;
    };

    explicit M3uContentSourceAdapter(Services services);

    QCoro::Task<ContentSourceLoadResult> load(ContentSourceProfile profile) override;

    // The account provider detection reports to (the process-wide one unless set).
    PlaylistAccountStore *accounts() const;

    // What a load with a hand-off reports once the index took its body, from what the
    // index holds afterwards: its `indexed` result when the index holds entries of a
    // section, else "empty" with the index's failure text.
    static ContentSourceLoadResult resultOfIndexing(const IndexHandOff &handOff, const PlaylistIndexSnapshot &indexed);

    // The fixed failures.
    static ContentSourceLoadResult missingUrlResult();     // error "M3U URL is missing"
    static ContentSourceLoadResult downloadFailedResult(); // networkError "Download failed"
    static ContentSourceLoadResult invalidFormatResult();  // error "Invalid M3U format"
    static ContentSourceLoadResult noRecognisedEntriesResult(); // empty "La lista M3U no tiene canales reconocibles"
    // error "Load superseded": a newer load replaced this one in the index.
    static ContentSourceLoadResult supersededResult();
    // The loader dropped the body: its source is no longer the one the index serves.
    static ContentSourceLoadResult handOffRefusedResult(); // error "Playlist hand-off refused"

private:
    Services m_services;
};

} // namespace tesk
