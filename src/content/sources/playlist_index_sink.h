#pragma once

#include "content/models/m3u_entry.h"
#include "platform/async/async.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tesk {

// What the playlist index holds at one moment, as the M3U adapter reads it.
struct PlaylistIndexSnapshot {
    bool ready = false;              // the index finished its last load
    std::optional<QString> errorMsg; // text of the last failed load
    qint64 loadedCount = 0;          // entries of the current manifest (0 while loading)
    std::optional<qint64> manifestTotal; // none while the index has no manifest
    QHash<ContentSection, qint64> sectionCounts; // entries per section of the manifest
    QString activeSourceId; // the source the loader made active (empty while none)
    // Raised by every playlist switch and cache clear: a load that started before a
    // raise belongs to an index that is gone.
    quint64 switchCount = 0;

    // Nothing indexed: a manifest without entries, or no manifest and nothing counted.
    bool isEmpty() const { return manifestTotal ? *manifestTotal == 0 : loadedCount == 0; }
    // Some section of the manifest holds an entry.
    bool hasSectionEntries() const
    {
        for (ContentSection section : kAllContentSections)
            if (sectionCounts.value(section) > 0)
                return true;
        return false;
    }
};

// A load that a newer one replaced (another body, or the index was reset): it
// changed nothing the caller may report as its own.
class IndexSupersededError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the M3U adapter hands a downloaded playlist body: the lazy playlist index.
// The index belongs to the playlist subsystem, which links above the content
// sources, so the adapter sees it only through this interface and the application
// root plugs the real index in when it builds the source registry.
class PlaylistIndexSink {
public:
    virtual ~PlaylistIndexSink() = default;

    // The content hash of a body (SHA-1 of its UTF-8 bytes, 40 lower-case hex
    // digits), computed without holding the event loop up for long.
    virtual QCoro::Task<QString> contentHash(QString body) = 0;
    // Indexes `body` and completes when the index is ready or has failed. A load of
    // the same body already running is waited for instead. Fails with
    // IndexSupersededError when a newer load replaced this one, or with the index's
    // own time-out; that failure is left to the caller of the adapter.
    virtual QCoro::Task<> loadFromString(QString body) = 0;
    // The same for a body whose content hash the caller took with contentHash():
    // an index that trusts it skips hashing the body again.
    virtual QCoro::Task<> loadHashedBody(QString body, QString hash)
    {
        Q_UNUSED(hash);
        return loadFromString(std::move(body));
    }
    // The same for a body held as the UTF-8 bytes of its text (valid UTF-8 without a
    // byte-order mark), hashed by the caller: a download of tens of megabytes is then
    // never held as text, which takes twice its bytes. An index that takes only text
    // gets it decoded in a worker.
    virtual QCoro::Task<> loadUtf8Body(QByteArray utf8, QString hash)
    {
        auto decoding = runInWorker([utf8 = std::move(utf8)] { return QString::fromUtf8(utf8); });
        QString body = co_await std::move(decoding);
        co_await loadHashedBody(std::move(body), std::move(hash));
    }
    virtual PlaylistIndexSnapshot snapshot() const = 0;
};

} // namespace tesk
