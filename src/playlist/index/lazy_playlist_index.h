#pragma once

#include "content/models/content_library.h"
#include "content/sources/index_hand_off.h"
#include "platform/async/async.h"
#include "playlist/index/group_order_writer.h"
#include "playlist/index/index_task_helpers.h"
#include "playlist/index/index_body_loader.h"
#include "playlist/index/index_catalog.h"
#include "playlist/index/index_film_writes.h"
#include "playlist/index/index_sections.h"
#include "content/sources/downloaded_body.h"
#include "playlist/index/playlist_index_reader.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tesk {

class YieldCounter;
class ActiveSourcesRegistry;
class LibraryMirrorStore;
class CatalogEntryStore;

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
class LazyPlaylistIndex : public PlaylistIndexReader, public GroupOrderWriter {
    Q_OBJECT
public:
    // Appended tails up to this many characters are parsed in a worker; longer ones
    // on the UI thread, in slices. Hashing, the manifest scan and section parses run
    // in a worker whatever the size: the body is shared with it, never copied.
    static constexpr qsizetype kMaxWorkerChars = 3'145'728;
    // An appended tail longer than this is indexed by a full load.
    static constexpr qsizetype kMaxAppendChars = 8'388'608;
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

    static LazyPlaylistIndex &instance();
    explicit LazyPlaylistIndex(QObject *parent = nullptr);
    explicit LazyPlaylistIndex(Services services, QObject *parent = nullptr);
    ~LazyPlaylistIndex() override;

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
    const PlaylistIndexState &state() const override { return m_state; }
    const std::optional<PlaylistManifest> &manifest() const override { return m_manifest; }
    std::optional<QString> currentHash() const override { return m_currentHash; }
    // The body while it is only in memory (until it is on disk), as its UTF-8 bytes.
    const std::optional<QByteArray> &rawBody() const { return m_rawBody; }
    std::optional<QString> loadStatusText() const override { return m_loadStatusText; }
    bool isPreviewIndex() const { return m_isPreviewIndex; }
    qint64 cacheGeneration() const override { return m_cacheGeneration; }
    qint64 listCacheGeneration() const override { return m_listCacheGeneration; }
    bool isDisposed() const { return m_disposed; }
    // Raised by every playlist switch and cache clear (never by a body load), so a
    // background load can tell that the index it started for was given up.
    quint64 switchCount() const { return m_switchCount; }
    bool isLoadInFlight() const { return m_bodyLoader.isRunning(); }
    const QHash<ContentSection, M3UEntryList> &sections() const override { return m_sections.lists(); }

    // --- Loading (IndexBodyLoader) ----------------------------------------------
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

    // --- Sections on demand (IndexSections) -------------------------------------
    QCoro::Task<> loadSection(ContentSection section) override;
    IndexLoadStatus sectionStatus(ContentSection section) const override;
    std::optional<QString> sectionError(ContentSection section) const override;
    qint64 manifestSectionCount(ContentSection section) const override;

    PlaylistIndex index() override;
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

    // --- Group summaries and catalogue sections (IndexCatalog) ---------------
    GroupSummaryList groupsForContentTypeSummaries(ContentType type) override;
    QStringList groupsForContentType(ContentType type) override;
    SmartCatalogSectionList catalogSectionsForContentType(ContentType type, bool hideAdult = false) override;
    std::function<OrderedTitles()> groupIdsJob(ContentType type) override;
    std::function<SmartCatalogSectionList()> catalogSectionsJob(ContentType type, bool hideAdult) override;
    QSet<QString> rawGroupTitlesFor(ContentType type, const QString &groupId) override;
    QStringList getLiveGroups() const { return manifestGroups(ContentSection::live); }
    QStringList getMovieGroups() const { return manifestGroups(ContentSection::movies); }
    QStringList getSeriesGroups() const { return manifestGroups(ContentSection::series); }
    QStringList getRadioGroups() const { return manifestGroups(ContentSection::radio); }
    SmartGroupMode getGroupOrderMode(ContentType type) const override;
    QCoro::Task<> setGroupOrderMode(ContentType type, SmartGroupMode mode) override;
    // Reads the stored order modes; the shell calls it once at start.
    QCoro::Task<> loadGroupOrderModes();
    // Some loaded entry has a blank address or one starting with "m3u_".
    bool hasInvalidStreamUrls() const { return m_sections.hasInvalidStreamUrls(); }
    // Counts the statistics of a loaded section unless they are there, and completes
    // when they are (for tools and tests; the screens get a notification instead).
    QCoro::Task<> waitForSectionStats(ContentSection section) { return m_sections.waitForStats(section); }

    static std::optional<ContentSection> sectionForContentType(ContentType type);

    // Completes when the disk writes started so far (body file after a scan,
    // persisting of an append) have ended. For tools and tests.
    QCoro::Task<> waitForBackgroundWrites();
    // Completes when every films write to the catalogue store asked for so far (by
    // a loaded films section) has ended, its delay included.
    QCoro::Task<> waitForFilmWrites() { return m_filmWrites.waitForAll(); }
    // Films writes still waiting for their delay.
    int filmWritesInDelay() const { return m_filmWrites.inDelay(); }
    // Body loads whose coroutine has not ended yet, superseded ones included.
    int runningLoadCount() const { return m_bodyLoader.runningCount(); }

private:
    // The body loads and the sections work on the index's state and check its
    // generations; they are parts of the index, not users of it.
    friend class IndexBodyLoader;
    friend class IndexCatalog;
    friend class IndexSections;
    using Token = Generation::Token;

    void notify();
    void setState(const PlaylistIndexState::Changes &changes);
    void setLoadStatus(std::optional<QString> text);
    void setCurrentHash(std::optional<QString> hash);
    void invalidateCaches();
    void clearListCaches();
    QStringList manifestGroups(ContentSection section) const;
    void dropIndex();
    void emptySectionsAndSeries();
    // Lets go of the held body in a worker (a playlist's text is tens of megabytes).
    void dropRawBody();
    bool isCurrent(Token token) const { return m_generation.isCurrent(token); }

    CatalogEntryStore &catalogSql();
    ActiveSourcesRegistry &activeSources();
    LibraryMirrorStore &catalogMirror();

    Services m_services;
    M3UDownloader m_m3uDownloader;
    std::function<void()> m_homeRailPreloadReset;

    PlaylistIndexState m_state;
    bool m_disposed = false;
    std::optional<PlaylistManifest> m_manifest;
    // As UTF-8, half the memory of its text: the sections the home opens meanwhile
    // fill while it waits for its file, and the two together were the load's peak.
    std::optional<QByteArray> m_rawBody;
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

    // Hashes whose data deleteIndexedData removed; a films write still waiting for
    // its delay drops out instead of storing rows again. A hash leaves the set when
    // it is indexed again.
    QSet<QString> m_deletedHashes;
    // The films of loaded lists on their way to the catalogue store, and the moves of
    // a list's rows to its grown hash; a delete waits for them, so no batch lands after.
    IndexFilmWrites m_filmWrites;

    // The parts that do the work on the state above: the sections read on demand
    // (with their statistics and series map), the body loads, and the group lists
    // with their order modes.
    IndexSections m_sections;
    IndexBodyLoader m_bodyLoader;
    IndexCatalog m_catalogue;

    SerialJobQueue m_diskJobs;
};

} // namespace tesk
