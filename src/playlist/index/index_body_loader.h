#pragma once

#include "content/models/app_section.h"
#include "content/models/m3u_entry.h"
#include "platform/async/async.h"
#include "playlist/index/index_task_helpers.h"
#include "playlist/parser/playlist_manifest.h"
#include "playlist/parser/section_parser.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tesk {

class LazyPlaylistIndex;

// The body load took longer than loadFromString waits: "Índice timeout (N bytes)".
class IndexTimeoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Brings a playlist body into the index: hashes it, takes the manifest stored for that
// hash or scans the body for one, keeps the body in memory until its file is written,
// and indexes a body that only grew at its end in place (moving the stored files and
// rows to the new hash behind the UI). One load runs at a time: a load of the same
// body joins it, a load of another body supersedes it; a caller gives up waiting
// after kLoadTimeoutMs while the load goes on.
//
// Owned by the index and lives as long as it does; it writes the index's manifest,
// hash and body, and checks the index's generations after every wait.
class IndexBodyLoader {
public:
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

    static constexpr qint64 kLoadTimeoutMs = 240'000;
    // The pause between the section files an incremental refresh writes.
    static constexpr qint64 kSectionFilePauseMs = 50;

    explicit IndexBodyLoader(LazyPlaylistIndex &index);
    ~IndexBodyLoader();
    IndexBodyLoader(const IndexBodyLoader &) = delete;
    IndexBodyLoader &operator=(const IndexBodyLoader &) = delete;

    // Indexes `body` (see LazyPlaylistIndex::loadFromString). `bodyHash` is the
    // body's own hash when the caller computed it, else none.
    QCoro::Task<> load(HandedBody body, std::optional<QString> knownHash, std::optional<QString> bodyHash);
    // Activates the manifest stored for `hash`; true when the index is ready.
    QCoro::Task<bool> tryLoadFromDiskCache(QString hash);
    // Waits for the load in progress, if any.
    QCoro::Task<> waitForRunningLoad();
    bool isRunning() const { return m_flight.isRunning(); }
    // The running load's callers stop waiting for it (the index was dropped).
    void forgetRunningLoad();
    // Loads whose coroutine has not ended yet, superseded ones included.
    int runningCount() const { return m_runningLoads; }
    // Where each section's entries stand in the body of `hash`, when this process
    // scanned that very body; none otherwise.
    std::shared_ptr<const SectionRuns> sectionRunsOf(const QString &hash) const;
    // Waits, for a few seconds at most, for the write of the body of `hash` that is
    // running, if one is: a section then reads the stored file, not the bytes in memory
    // kept alive beside its entries.
    QCoro::Task<> waitForBodyWrite(QString hash);

private:
    using Token = Generation::Token;

    QCoro::Task<> loadImpl(HandedBody body, std::optional<QString> knownHash, std::optional<QString> bodyHash,
                           Token token);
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
    // Writes the body in memory behind the UI and lets go of it once it is on disk.
    void writeBodyLater(const QString &hash);
    QCoro::Task<> saveBodyThenRelease(QString hash, QByteArray body, std::shared_ptr<Completion> written);

    LazyPlaylistIndex &m_index;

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
    // The latest body write: which body, and its end (landed or not).
    struct BodyWrite {
        QString hash;
        std::shared_ptr<Completion> done;
    };
    std::optional<BodyWrite> m_bodyWrite;

    SingleFlight<> m_flight;
    quint64 m_flightId = 0;
    std::optional<HandedBody> m_flightBody; // what the running load indexes
    int m_runningLoads = 0;
};

} // namespace tesk
