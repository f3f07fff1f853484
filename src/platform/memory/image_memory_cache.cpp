/*
 * Keeps images in a list ordered by use, beside a hash of iterators into it, so that a lookup, a
 * move to the front and an eviction from the back need no walk of the list. List, hash and byte
 * total change together under one mutex, which the Locked helpers expect their caller to hold. A
 * load takes a ticket stamped with the current generation, and its result is inserted only while
 * that generation still stands.
 */
#include "platform/memory/image_memory_cache.h"

#include "platform/memory/release_in_worker.h"

namespace tesk {

ImageMemoryCache &ImageMemoryCache::instance()
{
    static ImageMemoryCache cache;
    return cache;
}

void ImageMemoryCache::setMaximumSize(int count)
{
    QMutexLocker lock(&m_mutex);
    m_maxCount = qMax(0, count);
    evictLocked();
}

void ImageMemoryCache::setMaximumSizeBytes(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_maxBytes = qMax<qint64>(0, bytes);
    evictLocked();
}

int ImageMemoryCache::maximumSize() const
{
    QMutexLocker lock(&m_mutex);
    return m_maxCount;
}

qint64 ImageMemoryCache::maximumSizeBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_maxBytes;
}

int ImageMemoryCache::currentSize() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

qint64 ImageMemoryCache::currentSizeBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

std::optional<QImage> ImageMemoryCache::find(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    auto found = m_index.constFind(key);
    if (found == m_index.constEnd())
        return std::nullopt;
    // Splicing relinks the node without copying it, so the iterator held in the index stays valid.
    m_entries.splice(m_entries.begin(), m_entries, *found);
    return m_entries.front().image;
}

void ImageMemoryCache::insert(const QString &key, const QImage &image)
{
    QMutexLocker lock(&m_mutex);
    insertLocked(key, image);
}

void ImageMemoryCache::insertLocked(const QString &key, const QImage &image)
{
    auto found = m_index.find(key);
    if (found != m_index.end()) {
        // The old entry goes even when the new image is then turned away, so a stale image never
        // stays under the key.
        m_bytes -= (*found)->bytes;
        m_entries.erase(*found);
        m_index.erase(found);
    }
    const qint64 bytes = image.sizeInBytes();
    // Let in, an image over the byte limit would evict every other entry and then itself.
    if (image.isNull() || m_maxCount == 0 || bytes > m_maxBytes)
        return;
    m_entries.push_front(Entry{key, image, bytes});
    m_index.insert(key, m_entries.begin());
    m_bytes += bytes;
    evictLocked();
}

void ImageMemoryCache::evictLocked()
{
    while (!m_entries.empty() && (int(m_entries.size()) > m_maxCount || m_bytes > m_maxBytes)) {
        const Entry &oldest = m_entries.back();
        m_bytes -= oldest.bytes;
        // The key is read from the list node, so this must come before pop_back destroys it.
        m_index.remove(oldest.key);
        m_entries.pop_back();
    }
}

ImageMemoryCache::Ticket ImageMemoryCache::beginLoad()
{
    QMutexLocker lock(&m_mutex);
    const Ticket ticket = ++m_nextTicket;
    m_live.insert(ticket, m_liveGeneration);
    return ticket;
}

bool ImageMemoryCache::finishLoad(Ticket ticket, const QString &key, const QImage &image)
{
    QMutexLocker lock(&m_mutex);
    auto found = m_live.find(ticket);
    if (found == m_live.end())
        return false;
    const bool current = *found == m_liveGeneration;
    m_live.erase(found);
    if (!current)
        return false;
    insertLocked(key, image);
    // insertLocked may turn the image away, so the index tells whether it was kept.
    return m_index.contains(key);
}

void ImageMemoryCache::abandonLoad(Ticket ticket)
{
    QMutexLocker lock(&m_mutex);
    m_live.remove(ticket);
}

int ImageMemoryCache::liveImageCount() const
{
    QMutexLocker lock(&m_mutex);
    int count = 0;
    // Loads of earlier generations stay in the map until they finish or are abandoned, but no
    // longer count.
    for (quint64 generation : m_live)
        count += generation == m_liveGeneration ? 1 : 0;
    return count;
}

void ImageMemoryCache::clear()
{
    std::list<Entry> entries;
    QHash<QString, std::list<Entry>::iterator> index;
    {
        QMutexLocker lock(&m_mutex);
        entries.swap(m_entries);
        index.swap(m_index);
        m_bytes = 0;
    }
    // Up to the byte limit of pixels (a hundred megabytes by default): freed in a
    // worker, not on the caller's thread, which is the UI thread.
    releaseInWorker(std::move(index));
    releaseInWorker(std::move(entries));
}

void ImageMemoryCache::clearLiveImages()
{
    QMutexLocker lock(&m_mutex);
    // Outdates all open tickets at once: a load begun in generation 0 and finished in 1 gets false
    // from finishLoad.
    ++m_liveGeneration;
}

} // namespace tesk
