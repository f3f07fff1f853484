#pragma once

#include "content/models/app_section.h"
#include "content/models/m3u_entry.h"
#include "platform/async/async.h"
#include "playlist/index/index_catalog.h"
#include "playlist/index/index_task_helpers.h"
#include "playlist/parser/section_parser.h"
#include "playlist/index/playlist_index_state.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

namespace tesk {

class LazyPlaylistIndex;

// The sections of the playlist index, read on demand: from their section file, else
// parsed from the stored body, the body in memory or a body downloaded again. Keeps
// each section's entries, load status and error, the statistics its group summaries
// count, and the series map built from the series section. A loaded section heals
// the manifest when its counts disagree, and its file is written behind the UI.
//
// Owned by the index and lives as long as it does; it reads the index's manifest,
// content hash and body, and every load checks the index's generation after each
// wait, so a result for an index that moved on is dropped.
class IndexSections {
public:
    explicit IndexSections(LazyPlaylistIndex &index);
    ~IndexSections();
    IndexSections(const IndexSections &) = delete;
    IndexSections &operator=(const IndexSections &) = delete;

    // --- Entries and statuses ---------------------------------------------------
    const QHash<ContentSection, M3UEntryList> &lists() const { return m_sections; }
    IndexLoadStatus status(ContentSection section) const;
    std::optional<QString> error(ContentSection section) const;
    // Some loaded entry has a blank address or one starting with "m3u_".
    bool hasInvalidStreamUrls() const;
    // Some section was loaded through load() since the last full load.
    bool anyLoadedOnDemand() const { return !m_loads.empty(); }

    // Loads a section once (see LazyPlaylistIndex::loadSection).
    QCoro::Task<> load(ContentSection section);
    // A section made elsewhere (a content library), ready at once.
    void setReady(ContentSection section, M3UEntryList entries, bool invalidUrls);
    // New entries at the end of a loaded section; false when it is not loaded.
    bool appendToLoaded(ContentSection section, const M3UEntryList &entries);
    // Drops the entries (freed in a worker), statuses, statistics and series map.
    void clear();

    // --- Series map --------------------------------------------------------------
    PlaylistIndex index();
    QCoro::Task<SeriesMapPtr> ensureSeriesMapReady();
    // Forgets the map (the series entries changed); the next read builds it again.
    void dropSeriesMap();

    // --- Statistics ---------------------------------------------------------------
    // The statistics of a section, empty until counted.
    SectionStats stats(ContentSection section) const;
    bool hasStats(ContentSection section) const { return m_yearCounts.contains(section); }
    // Starts counting the statistics of a loaded section unless they are there.
    void startStats(ContentSection section);
    // Completes when they are there (for tools and tests).
    QCoro::Task<> waitForStats(ContentSection section);
    // Drops a section's statistics: its entries changed.
    void removeStats(ContentSection section);

private:
    using Token = Generation::Token;
    struct SpillResult {
        std::optional<QString> path;
        bool bodyChanged = false; // the downloaded body is not the indexed one
    };

    QCoro::Task<> loadInternal(ContentSection section, Token token);
    QCoro::Task<SpillResult> ensureRawBodySpilled(QString hash);
    QCoro::Task<SpillResult> spillRawBody(QString hash);
    // `titles`: the distinct group titles of the loaded entries, in order.
    void healManifestWithSection(ContentSection section, qsizetype entryCount, const QStringList &titles);

    void startSeriesMapRebuild(M3UEntryList seriesEntries);
    QCoro::Task<> rebuildSeriesMap(M3UEntryList seriesEntries);
    QCoro::Task<> buildSeriesMap(M3UEntryList seriesEntries, Token token);

    // Whether a loaded section holds a blank or placeholder address is asked only when
    // a list is fed again: it is found in a worker once the section is ready, not on the
    // way to it (a memory fetch per entry, a sixth of the channels' parse on a list of a
    // hundred thousand). An ask before it lands finds it on the spot.
    QCoro::Task<> checkAddresses(ContentSection section, M3UEntryList entries, Token token);
    QCoro::Task<> computeStats(ContentSection section);
    void clearStats();

    LazyPlaylistIndex &m_index;

    QHash<ContentSection, M3UEntryList> m_sections;
    // hasInvalidStreamUrls per loaded list, known by the list's data and size (a list
    // that changes gets new data): asked several times per load, scanned once.
    struct AddressCheck {
        const M3UEntry *data = nullptr;
        qsizetype size = 0;
        bool invalid = false;
    };
    mutable QHash<ContentSection, AddressCheck> m_addressChecks;
    QHash<ContentSection, IndexLoadStatus> m_status;
    QHash<ContentSection, std::optional<QString>> m_errors;
    // A key stays after its load has ended: it marks that the section was loaded
    // through load() since the last full load (no incremental append then).
    std::map<ContentSection, std::shared_ptr<SingleFlight<>>> m_loads;
    // Downloads of a missing body in progress, by the content hash they are for:
    // concurrent section loads of one hash share one download, and a load for
    // another hash never takes the result of a download started for an index that
    // is gone.
    QHash<QString, std::shared_ptr<SingleFlight<SpillResult>>> m_rawBodySpills;

    SeriesMapPtr m_seriesMap; // none until built
    qsizetype m_seriesMapEntryCount = 0;
    SingleFlight<> m_seriesMapBuild;

    // Per-section statistics of the loaded entries (group summaries count them).
    QHash<ContentSection, QHash<int, qint64>> m_yearCounts;
    QHash<ContentSection, GroupCounts> m_groupCounts; // they share the section's entries
    QHash<ContentSection, QHash<QString, qint64>> m_domainCounts;
    QSet<ContentSection> m_statsInProgress;
    // Raised whenever a section's statistics are dropped (its entries changed): a
    // count that spans yields keeps its maps only when nothing moved meanwhile.
    QHash<ContentSection, quint64> m_statsEpoch;
    // Completed when the running count of a section ends.
    QHash<ContentSection, std::shared_ptr<Completion>> m_statsDone;
};

} // namespace tesk
