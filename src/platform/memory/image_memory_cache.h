#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

#include <list>
#include <optional>

namespace tesk {

// The process-wide in-memory cache of decoded images, bounded both by a number of
// images and by a number of bytes (whichever is reached first evicts the least
// recently used images). Qt Quick's own pixmap cache has no such limits, so every
// network image of the interface is served through this cache (see ImageProvider).
//
// Besides the kept images, the cache knows its live images: the loads that views are
// waiting for right now. Emptying the live images means those loads still reach the
// views that asked for them, but their results are no longer kept.
//
// Thread-safe: Qt Quick asks for images from its loader thread.
class ImageMemoryCache {
public:
    // The limits of a new cache; the start sequence sets the product's own.
    static constexpr int kDefaultMaximumSize = 1000;
    static constexpr qint64 kDefaultMaximumSizeBytes = 100LL << 20;

    ImageMemoryCache() = default;
    ImageMemoryCache(const ImageMemoryCache &) = delete;
    ImageMemoryCache &operator=(const ImageMemoryCache &) = delete;

    static ImageMemoryCache &instance();

    // Lowering a limit evicts at once; 0 empties the cache and keeps nothing.
    void setMaximumSize(int count);
    void setMaximumSizeBytes(qint64 bytes);
    int maximumSize() const;
    qint64 maximumSizeBytes() const;

    int currentSize() const;
    qint64 currentSizeBytes() const;

    // The kept image under `key` (which becomes the most recently used), or nullopt.
    std::optional<QImage> find(const QString &key);
    // Keeps `image` under `key`. An image larger than the byte limit is not kept.
    void insert(const QString &key, const QImage &image);

    // A live load: begin one before fetching, hand its ticket back with the result.
    using Ticket = quint64;
    Ticket beginLoad();
    // Keeps the result unless the live images were emptied since beginLoad().
    // Returns whether the image was kept.
    bool finishLoad(Ticket ticket, const QString &key, const QImage &image);
    // Ends a live load that produced nothing.
    void abandonLoad(Ticket ticket);
    int liveImageCount() const;

    // Drops every kept image; their memory is freed in a worker.
    void clear();
    // Forgets the live loads: their results will not be kept.
    void clearLiveImages();

private:
    struct Entry {
        QString key;
        QImage image;
        qint64 bytes = 0;
    };
    void evictLocked();
    void insertLocked(const QString &key, const QImage &image);

    mutable QMutex m_mutex;
    std::list<Entry> m_entries; // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
    qint64 m_bytes = 0;
    int m_maxCount = kDefaultMaximumSize;
    qint64 m_maxBytes = kDefaultMaximumSizeBytes;
    QHash<Ticket, quint64> m_live; // ticket -> live generation it was started in
    Ticket m_nextTicket = 0;
    quint64 m_liveGeneration = 0;
};

} // namespace tesk
