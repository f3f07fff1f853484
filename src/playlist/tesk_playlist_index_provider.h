#pragma once

#include "playlist/parser/playlist_manifest.h"
#include "playlist/parser/section_parser.h"
#include "catalog/smart_catalog_section.h"
#include "catalog/classification/group_order_kind.h"
#include "catalog/grouping/group_summary.h"
#include "content/models/content_library.h"
#include "content/models/m3u_entry.h"
#include "content/models/series_group.h"
#include "content/sources/index_hand_off.h"
#include "content/models/app_section.h"
#include "platform/async/async.h"
#include "playlist/loader/downloaded_body.h"
#include "playlist/index_film_writes.h"
#include "playlist/index/index_task_helpers.h"
#include "playlist/playlist_index_reader.h"
#include "playlist/tesk_playlist_index_state.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tesk {

class YieldCounter;

class ActiveSourcesRegistry;
class LibraryMirrorStore;
class CatalogEntryStore;

// The body load took longer than loadFromString waits: "Índice timeout (N bytes)".
class IndexTimeoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The lazy index of the active M3U playlist. It is fed the playlist body as text,
// turns it into a manifest (from the disk cache when the same body was indexed
// before, by a manifest scan otherwise) and keeps the body on disk, so that
// sections are parsed only when a screen asks for them. A body that only grew at
// its end is indexed in place. Everything it keeps on disk is addressed by the
// body's content hash through LazySectionCache.
//
// Lives on the UI thread. Every change of state emits changed(). Every piece of
// work captures the generation of the index it started for and drops its result
// when the index has moved on meanwhile (another body, a reset, a cache clear).
// The process keeps one provider for its whole life; a provider made for a tool
// or a test may be destroyed while background work is pending (films waiting for
// the catalogue store, queued file writes): that work then stops before it
// touches the provider. Its collaborators must outlive it.
class TeskPlaylistIndexProvider : public PlaylistIndexReader {
    Q_OBJECT
public:
    // Appended tails up to this many characters are parsed in a worker; longer ones
    // on the UI thread, in slices. Hashing, the manifest scan and section parses run
    // in a worker whatever the size: the body is shared with it, never copied.
    static constexpr qsizetype kMaxWorkerChars = 3'145'728;
    static constexpr qint64 kLoadTimeoutMs = 240'000;
    // An appended tail longer than this is indexed by a full load.
    static constexpr qsizetype kMaxAppendChars = 8'388'608;
    static constexpr qint64 kSectionFilePauseMs = 50;
    // A section's parse, the series grouping and the films' store write free what their
    // workers built on the way: the heap is trimmed this long after the last of them
    // ends (the home starts them on its own, and may stay the only screen for long).
    static constexpr qint64 kFreedMemoryDelayMs = 1'500;
    static constexpr qint64 kMoviesToSqlDelayMs = 5'000;

    // Downloads the active playlist's body again; none (or an empty body) on failure.
    using M3UDownloader = std::function<QCoro::Task<std::optional<DownloadedBody>>()>;

    // Collaborators; a null one is the process-wide instance.
    struct Services {
        CatalogEntryStore *catalogSql = nullptr;
        ActiveSourcesRegistry *activeSources = nullptr;
        LibraryMirrorStore *catalogMirror = nullptr;
        // Finds the sections of a body on a worker (parseManifestFromM3U when empty;
        // tests put a failing one here).
        std::function<PlaylistManifest(const QString &)> scanManifest;
        // Reads a section's entries on a worker (parseSection when empty; tests
        // watch where it runs and what it is given here).
        std::function<M3UEntryList(const SectionSource &)> parseSection;
    };

    static TeskPlaylistIndexProvider &instance();
    explicit TeskPlaylistIndexProvider(QObject *parent = nullptr);
    explicit TeskPlaylistIndexProvider(Services services, QObject *parent = nullptr);
    ~TeskPlaylistIndexProvider() override;

    // --- Plug-in points of other parts of the player -------------------------
    // Set once by the playlist loader; used only to restore a missing body file.
    void setM3uDownloader(M3UDownloader downloader) { m_m3uDownloader = std::move(downloader); }
    // Called when the index is dropped for a playlist switch or a cache clear: the
    // home rails forget that they preloaded the remaining sections.
    void setHomeRailPreloadReset(std::function<void()> reset) { m_homeRailPreloadReset = std::move(reset); }
    // Name and id of the active playlist source, written by the multi-source loader
    // whenever it resolves it; registered with the content hash.
    void setActiveSource(const QString &name, const QString &id);
    QString activeSourceName() const { return m_activeSourceName; }
    QString activeSourceId() const { return m_activeSourceId; }

    // --- State ---------------------------------------------------------------
    const TeskPlaylistIndexState &state() const override { return m_state; }
    const std::optional<PlaylistManifest> &manifest() const override { return m_manifest; }
    std::optional<QString> currentHash() const override { return m_currentHash; }
    // The body while it is only in memory (until it is on disk), as its UTF-8 bytes.
    const std::optional<QByteArray> &rawBody() const { return m_rawBody; }
    std::optional<QString> loadStatusText() const override { return m_loadStatusText; }
    bool isPreviewIndex() const { return m_isPreviewIndex; }
    // Raised on every invalidation of the lists derived from the index; screens
    // compare it with the value they last saw.
    qint64 cacheGeneration() const override { return m_cacheGeneration; }
    // Raised each time the group summaries and catalogue sections are emptied (an
    // invalidation, or new section statistics or series map): rows built from them
    // before are stale.
    qint64 listCacheGeneration() const override { return m_listCacheGeneration; }
    bool isDisposed() const { return m_disposed; }
    // Raised by every playlist switch and cache clear (never by a body load), so a
    // background load can tell that the index it started for was given up.
    quint64 switchCount() const { return m_switchCount; }
    bool isLoadInFlight() const { return m_loadFlight.isRunning(); }
    // The loaded section lists (owned by the index; do not change them).
    const QHash<ContentSection, M3UEntryList> &sections() const override { return m_sections; }

    // --- Loading -------------------------------------------------------------
    // Indexes `body`. While a load of the same body runs, waits for it instead; a
    // load of another body supersedes the running one, whose caller then fails with
    // IndexSupersededError (as does every caller whose load a reset dropped). Fails
    // with IndexTimeoutError after 240 s; the load then goes on.
    // `knownHash` is checked against the body before it is used.
    QCoro::Task<> loadFromString(QString body, std::optional<QString> knownHash = std::nullopt);
    // The same for a body whose content hash the caller computed from this very body
    // (hashBody): it is used as it is.
    QCoro::Task<> loadHashedBody(QString body, QString hash);
    // The same for a body held as the UTF-8 bytes of its text (valid UTF-8, no
    // byte-order mark) with its content hash: the manifest is scanned from the bytes
    // a block at a time and they are kept as the raw body, so the text of a large
    // download is never held whole.
    QCoro::Task<> loadUtf8Body(QByteArray utf8, QString hash);
    // Activates the manifest stored for `hash`; true when the index is ready.
    QCoro::Task<bool> tryLoadFromDiskCache(QString hash);
    // Waits for the body load in progress unless the index is ready.
    QCoro::Task<> waitUntilReady();
    // Shows "Descargando lista…" while the loader downloads a body for the index.
    void reportLoadStatus();
    // Drops the whole index (a playlist switch).
    void resetForPlaylistSwitch();
    // Deletes the lazy section cache on disk, then drops the whole index.
    QCoro::Task<> clearIndexCache();
    // Ends the provider: no notifications from now on.
    void dispose();

    // Deletes everything kept for one content hash: its cache files, its rows in the
    // catalogue store and the library mirrors stored at it (and drops the index first
    // when it is the current one). Pending work for the hash (queued file writes,
    // films waiting for the store, a body download) cannot write it back afterwards.
    // False without doing anything when `hash` is not a content hash.
    QCoro::Task<bool> deleteIndexedData(QString hash);

    // Content hash: SHA-1 of the UTF-8 bytes, 40 lower-case hex digits.
    static QString computeSha1(const QString &text);
    // The content hash of a body of any size, computed in a worker.
    static QCoro::Task<QString> hashBody(QString body);
    // The same for a body held as the UTF-8 bytes of its text.
    static QCoro::Task<QString> hashUtf8(QByteArray utf8);
    // The turns the counting of section statistics has given.
    static YieldCounter &statisticsYields();

    // --- Sections on demand ----------------------------------------------------
    // Loads a section once: from its section file, else parsed from the stored body,
    // the body in memory or a body downloaded again. Joins a load in progress. A
    // failure becomes the section's error state.
    QCoro::Task<> loadSection(ContentSection section) override;
    IndexLoadStatus sectionStatus(ContentSection section) const override;
    std::optional<QString> sectionError(ContentSection section) const override;
    qint64 manifestSectionCount(ContentSection section) const override;

    // The loaded sections and the series map; starts a rebuild of the series map
    // when the series entries changed (the previous map is returned meanwhile).
    PlaylistIndex index() override;
    // The series map of the current series entries, built when needed.
    QCoro::Task<SeriesMapPtr> ensureSeriesMapReady() override;
    // Series navigation of the detail page.
    void openSeries(const QString &key) override;
    void clearSeriesNavigation() override;

    // --- Index from a content library ---------------------------------------
    // Makes the index ready from a library without a playlist body. With
    // `persistManifest` false the index is a preview, thrown away later by
    // discardPreviewIndex.
    QCoro::Task<bool> bootstrapFromContentLibrary(ContentLibrary library, QString hash, bool persistManifest = true);
    void discardPreviewIndex();

    // --- Group summaries and catalogue sections ---------------------------------
    // The listed groups of a section: provider groups without the junk ones (most
    // entries stamped with a web domain), virtual groups of the last three years for
    // films and series, ordered by the type's order mode. Built from the manifest's
    // titles and the section's statistics, never by walking entries.
    GroupSummaryList groupsForContentTypeSummaries(ContentType type) override;
    QStringList groupsForContentType(ContentType type) override;
    SmartCatalogSectionList catalogSectionsForContentType(ContentType type, bool hideAdult = false) override;
    // The provider group titles behind a listed group (the id alone when unknown).
    QSet<QString> rawGroupTitlesFor(ContentType type, const QString &groupId) override;
    QStringList getLiveGroups() const { return manifestGroups(ContentSection::live); }
    QStringList getMovieGroups() const { return manifestGroups(ContentSection::movies); }
    QStringList getSeriesGroups() const { return manifestGroups(ContentSection::series); }
    QStringList getRadioGroups() const { return manifestGroups(ContentSection::radio); }
    SmartGroupMode getGroupOrderMode(ContentType type) const override;
    QCoro::Task<> setGroupOrderMode(ContentType type, SmartGroupMode mode);
    // Reads the stored order modes; the shell calls it once at start.
    QCoro::Task<> loadGroupOrderModes();
    // Some loaded entry has a blank address or one starting with "m3u_".
    bool hasInvalidStreamUrls() const;
    // Counts the statistics of a loaded section unless they are there, and completes
    // when they are (for tools and tests; the screens get a notification instead).
    QCoro::Task<> waitForSectionStats(ContentSection section);

    static std::optional<ContentSection> sectionForContentType(ContentType type);
    static GroupOrderKind groupOrderKindFor(ContentType type);
    // The enumeration's value name, e.g. "movies".
    static QString contentTypeName(ContentType type);

    // Completes when the disk writes started so far (body file after a scan,
    // persisting of an append) have ended. For tools and tests.
    QCoro::Task<> waitForBackgroundWrites();
    // Completes when every films write to the catalogue store asked for so far (by
    // a loaded films section) has ended, its delay included.
    QCoro::Task<> waitForFilmWrites() { return m_filmWrites.waitForAll(); }
    // Films writes still waiting for their delay.
    int filmWritesInDelay() const { return m_filmWrites.inDelay(); }
    // Body loads whose coroutine has not ended yet, superseded ones included.
    int runningLoadCount() const { return m_runningLoads; }

private:
    using Token = Generation::Token;
    struct SpillResult {
        std::optional<QString> path;
        bool bodyChanged = false; // the downloaded body is not the indexed one
    };

    void notify();
    void setState(const TeskPlaylistIndexState::Changes &changes);
    void setLoadStatus(std::optional<QString> text);
    void setCurrentHash(std::optional<QString> hash);
    void invalidateCaches();
    void clearListCaches();
    void removeSectionStats(ContentSection section);
    QStringList manifestGroups(ContentSection section) const;
    void startSectionStats(ContentSection section);
    QCoro::Task<> computeSectionStats(ContentSection section);
    void clearSectionStats();
    void dropIndex();
    void emptySectionsAndSeries();
    bool isCurrent(Token token) const { return m_generation.isCurrent(token); }

    // A body as handed in: its text, or the UTF-8 bytes of its text.
    struct HandedBody {
        QString text;
        QByteArray utf8;
        bool isUtf8 = false;

        qsizetype size() const { return isUtf8 ? utf8.size() : text.size(); }
        bool isSharedWith(const HandedBody &other) const
        {
            return isUtf8 == other.isUtf8 && (isUtf8 ? utf8.isSharedWith(other.utf8) : text.isSharedWith(other.text));
        }
        bool sameContent(const HandedBody &other) const
        {
            return isUtf8 == other.isUtf8 && (isUtf8 ? utf8 == other.utf8 : text == other.text);
        }
    };

    // `bodyHash` is the body's own hash when the caller computed it, else none.
    QCoro::Task<> loadBody(HandedBody body, std::optional<QString> knownHash, std::optional<QString> bodyHash);
    QCoro::Task<> loadFromStringImpl(HandedBody body, std::optional<QString> knownHash,
                                     std::optional<QString> bodyHash, Token token);
    // The text an incremental append reads, for a body that may be one: decoded in a
    // worker when the body came as bytes. None when no append can apply.
    QCoro::Task<std::optional<QString>> appendCandidateText(HandedBody body, QString newHash);
    bool mayAppendIncrementally(const QString &newHash) const;
    QCoro::Task<bool> tryIncrementalAppend(QString body, QString newHash, Token token);
    void persistIncremental(PlaylistManifest oldManifest, PlaylistManifest newManifest, qint64 bodyChars,
                            QHash<ContentSection, M3UEntryList> newEntries, QByteArray body);
    QCoro::Task<> persistIncrementalJob(PlaylistManifest oldManifest, PlaylistManifest newManifest,
                                        qint64 bodyChars, QHash<ContentSection, M3UEntryList> newEntries,
                                        QByteArray body, QHash<ContentSection, M3UEntryList> loadedSections);
    QCoro::Task<> saveBodyThenRelease(QString hash, QByteArray body);
    // Lets go of the held body in a worker (a playlist's text is tens of megabytes).
    void dropRawBody();

    QCoro::Task<> loadSectionInternal(ContentSection section, Token token);
    QCoro::Task<SpillResult> ensureRawBodySpilled(QString hash);
    QCoro::Task<SpillResult> spillRawBody(QString hash);
    // `titles`: the distinct group titles of the loaded entries, in order.
    void healManifestWithSection(ContentSection section, qsizetype entryCount, const QStringList &titles);

    void startSeriesMapRebuild(M3UEntryList seriesEntries);
    QCoro::Task<> rebuildSeriesMap(M3UEntryList seriesEntries);
    QCoro::Task<> buildSeriesMap(M3UEntryList seriesEntries, Token token);

    CatalogEntryStore &catalogSql();
    ActiveSourcesRegistry &activeSources();
    LibraryMirrorStore &catalogMirror();

    Services m_services;
    M3UDownloader m_m3uDownloader;
    std::function<void()> m_homeRailPreloadReset;

    TeskPlaylistIndexState m_state;
    bool m_disposed = false;
    std::optional<PlaylistManifest> m_manifest;
    // As UTF-8, half the memory of its text: the sections the home opens meanwhile
    // fill while it waits for its file, and the two together were the load's peak.
    std::optional<QByteArray> m_rawBody;
    // Where each section's entries stand in the body of `hash`, as this process's
    // manifest scan of it noted them (none for a manifest read from disk): a section
    // of that body is then read from its own entries' lines alone.
    struct BodyRuns {
        QString hash;
        std::shared_ptr<const SectionRuns> runs;
    };
    // What the manifest scan of a body gives the load.
    struct ScannedBody {
        PlaylistManifest manifest;
        BodyRuns runs;
        qint64 textUnits = -1; // of the body's text, when the scan counted them
    };
    std::optional<BodyRuns> m_bodyRuns;
    std::optional<QString> m_currentHash;
    QString m_activeSourceName;
    QString m_activeSourceId;
    std::optional<QString> m_loadStatusText;
    bool m_isPreviewIndex = false;
    qint64 m_cacheGeneration = 0;
    qint64 m_listCacheGeneration = 0;
    quint64 m_switchCount = 0;
    // Identity of the index contents: raised whenever another body (or none) takes
    // its place. Section loads and series map builds check it.
    Generation m_generation;
    // Raised by every body load and every drop of the index; a load checks it.
    Generation m_loadGeneration;

    QHash<ContentSection, M3UEntryList> m_sections;
    // hasInvalidStreamUrls per loaded list, known by the list's data and size (a list
    // that changes gets new data): asked several times per load, scanned once.
    struct AddressCheck {
        const M3UEntry *data = nullptr;
        qsizetype size = 0;
        bool invalid = false;
    };
    mutable QHash<ContentSection, AddressCheck> m_addressChecks;
    QHash<ContentSection, IndexLoadStatus> m_sectionStatus;
    QHash<ContentSection, std::optional<QString>> m_sectionErrors;
    // A key stays after its load has ended: it marks that the section was loaded
    // through loadSection since the last full load (no incremental append then).
    std::map<ContentSection, std::shared_ptr<SingleFlight<>>> m_sectionLoads;

    SingleFlight<> m_loadFlight;
    quint64 m_loadFlightId = 0;
    std::optional<HandedBody> m_loadFlightBody; // what the running load indexes
    int m_runningLoads = 0;
    // Downloads of a missing body in progress, by the content hash they are for:
    // concurrent section loads of one hash share one download, and a load for
    // another hash never takes the result of a download started for an index that
    // is gone.
    QHash<QString, std::shared_ptr<SingleFlight<SpillResult>>> m_rawBodySpills;
    // Hashes whose data deleteIndexedData removed; a films write still waiting for
    // its delay drops out instead of storing rows again. A hash leaves the set when
    // it is indexed again.
    QSet<QString> m_deletedHashes;
    // The films of loaded lists on their way to the catalogue store, and the moves of
    // a list's rows to its grown hash; a delete waits for them, so no batch lands after.
    IndexFilmWrites m_filmWrites;

    SeriesMapPtr m_seriesMap; // none until built
    qsizetype m_seriesMapEntryCount = 0;
    SingleFlight<> m_seriesMapBuild;

    // Per-section statistics of the loaded entries (group summaries count them).
    QHash<ContentSection, QHash<int, qint64>> m_sectionYearCounts;
    QHash<ContentSection, QHash<QString, qint64>> m_sectionGroupCounts;
    QHash<ContentSection, QHash<QString, qint64>> m_sectionDomainCounts;
    QSet<ContentSection> m_statsInProgress;
    // Raised whenever a section's statistics are dropped (its entries changed): a
    // count that spans yields keeps its maps only when nothing moved meanwhile.
    QHash<ContentSection, quint64> m_statsEpoch;
    // Completed when the running count of a section ends.
    QHash<ContentSection, std::shared_ptr<Completion>> m_statsDone;

    QHash<ContentType, GroupSummaryList> m_summaryCache;
    QHash<QString, SmartCatalogSectionList> m_catalogSectionCache;
    QHash<ContentType, SmartGroupMode> m_groupOrderModes{{ContentType::liveTv, SmartGroupMode::provider},
                                                         {ContentType::movies, SmartGroupMode::smart},
                                                         {ContentType::series, SmartGroupMode::smart},
                                                         {ContentType::radio, SmartGroupMode::provider}};

    SerialJobQueue m_diskJobs;
};

} // namespace tesk
